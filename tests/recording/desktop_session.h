#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "show_window.h"
#include "xvfb_server.h"

namespace slidora::test {

// A user's desktop for the on-screen tests: an X server of the test's own, optionally laid out as
// several monitors side by side (XRandR monitors) and run by openbox. Everything ends with the object.
class DesktopSession {
  public:
    // monitors: widths of the monitors from left to right, each `height` high; one entry is one monitor.
    DesktopSession(std::vector<int> monitors, int height, bool windowManager);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& display() const { return xvfb_.display(); }
    const std::vector<ScreenRect>& monitors() const { return monitors_; }

  private:
    XvfbServer xvfb_;
    std::vector<ScreenRect> monitors_;
    pid_t windowManager_ = -1;
};

}  // namespace slidora::test

#include "desktop_session.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "shell_command.h"

namespace slidora::test {

namespace {

int Sum(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

// Openbox names itself before it takes over the root's substructure; windows mapped in between are
// never managed. Ready means both.
bool ManagerReady(const std::string& display) {
    if (!WindowManagerRunning(display))
        return false;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool redirected = false;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        redirected = a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
        std::free(a);
    }
    xcb_disconnect(c);
    return redirected;
}

}  // namespace

DesktopSession::DesktopSession(std::vector<int> monitors, int height, bool windowManager)
    : xvfb_(Sum(monitors), height, 24) {
    const std::string env = "DISPLAY=" + ShellQuote(display()) + " ";
    int x = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        monitors_.push_back({x, 0, monitors[i], height});
        if (monitors.size() > 1) {
            // The first monitor takes over the server's one output; the others are outputs of none.
            const std::string geometry = std::to_string(monitors[i]) + "/300x" + std::to_string(height) +
                                         "/200+" + std::to_string(x) + "+0";
            const auto r = RunShellCommand(env + "xrandr --setmonitor m" + std::to_string(i) + " " +
                                               geometry + (i == 0 ? " screen" : " none"),
                                           20);
            if (r.exitCode != 0)
                throw std::runtime_error("xrandr --setmonitor failed: " + r.output);
        }
        x += monitors[i];
    }
    if (Monitors(display()) != monitors_)
        throw std::runtime_error("the monitors were not laid out as asked");
    if (windowManager) {
        windowManager_ = StartChild({"env", "DISPLAY=" + display(), "openbox", "--sm-disable"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ManagerReady(display())) {
            if (std::chrono::steady_clock::now() > deadline) {
                StopChild(windowManager_);
                throw std::runtime_error("openbox did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // It still ignores map requests for a moment after that, with nothing on the display to tell.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
}

DesktopSession::~DesktopSession() {
    if (windowManager_ > 0)
        StopChild(windowManager_);
}

}  // namespace slidora::test

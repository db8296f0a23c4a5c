#pragma once

#include <sys/types.h>

#include <string>

namespace slidora::test {

// A private X server for one test or suite. Xvfb picks a free display number itself (-displayfd), the
// server dies with the test process (parent-death signal) and is always ended by the destructor.
// Create it on the main thread: the parent-death signal follows the thread that started it.
class XvfbServer {
public:
    XvfbServer(int width = 1280, int height = 1024, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    void exportDisplay() const;                              // sets $DISPLAY for this process

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace slidora::test

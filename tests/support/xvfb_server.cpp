/*
 * Starts an Xvfb child that reports its own free display number on descriptor 3, reads that number
 * within 20 seconds, and stops the child when startup fails or the object is destroyed.
 */
#include "xvfb_server.h"

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "child_process.h"

namespace slidora::test {

XvfbServer::XvfbServer(int width, int height, int depth) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    int fd = -1;
    pid_ = StartChild({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, &fd);
    std::string number;
    const bool ok = ReadLine(fd, number, 20000);
    close(fd);
    // A throwing constructor never runs the destructor, so the child is stopped here.
    if (!ok || number.empty()) {
        StopChild(pid_);
        throw std::runtime_error("Xvfb did not report a display number");
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() { StopChild(pid_); }

void XvfbServer::exportDisplay() const { setenv("DISPLAY", display_.c_str(), 1); }

}  // namespace slidora::test

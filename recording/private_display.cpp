/*
 * Starts and ends a private Xvfb server for one recording. The constructor forks a child that
 * execs Xvfb with -displayfd set to a pipe's write end, then reads the display number Xvfb writes
 * there, within kStartTimeoutMs, and keeps it as ":N". PrivateDisplaySize gives the screen size
 * passed in. stop() sends SIGTERM, sends SIGKILL after kStopGraceMs and reaps the child; it runs
 * from the destructor and when startup fails.
 */
#include "private_display.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace slidora {

namespace {

// How long the constructor waits for Xvfb to report its display number: 20 seconds.
constexpr int kStartTimeoutMs = 20000;
// How long stop() waits after SIGTERM before it sends SIGKILL.
constexpr int kStopGraceMs = 3000;

// Reads the display number Xvfb writes once it accepts connections; empty on time-out or early exit.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string number;
    // The deadline is fixed once, so EINTR retries and the byte-by-byte reads share one total
    // budget instead of each getting timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        // poll waits no longer than the time left; r == 0 means the time ran out, and the check at
        // the top of the loop then returns empty.
        const int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR)
            return {};
        if (r <= 0)
            continue;
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means Xvfb closed the pipe, usually by exiting, before it wrote a full line.
        if (n <= 0)
            return {};
        if (c == '\n')
            return number;
        // A bare newline returns an empty number, which the caller treats like a time-out.
        if (c < '0' || c > '9')
            return {};
        number += c;
    }
}

}  // namespace

DisplaySize PrivateDisplaySize(long slideWidth, long slideHeight, int lines) {
    // Stays 16:9 when a size is missing or the ratio lies outside 1:4 to 4:1.
    double ratio = 16.0 / 9.0;
    if (slideWidth > 0 && slideHeight > 0) {
        const double r = static_cast<double>(slideWidth) / static_cast<double>(slideHeight);
        if (r >= 0.25 && r <= 4.0)
            ratio = r;
    }
    // Rounds to the nearest multiple of 8; for example, 720 lines at ratio 1.85 give 1332 / 8 =
    // 166.5, rounded to 167, so the width is 1336.
    const int width = static_cast<int>(std::lround(lines * ratio / 8.0)) * 8;
    return {width, lines};
}

PrivateDisplay::PrivateDisplay(DisplaySize size) : size_(size) {
    // Both ends are close-on-exec, so no exec elsewhere in the process inherits them; only the
    // child clears the flag on the write end.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start the recording display: " + std::string(strerror(errno)));
    const std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height) + "x24";
    std::vector<std::string> argv = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    // Taken before fork so the child can tell whether the parent died before prctl took effect.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec: the parent runs other threads.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent is already gone, the death signal would never arrive, so the child quits.
        if (getppid() != parent)
            _exit(127);
        setpgid(0, 0);
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb must keep across exec
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent drops its copy of the write end, so a read sees end of file once the child exits
    // without writing.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start the recording display: fork failed");
    }
    const std::string number = ReadDisplayNumber(fds[0], kStartTimeoutMs);
    close(fds[0]);
    if (number.empty()) {
        // stop() kills and reaps the child here, because a throwing constructor gets no destructor
        // call.
        stop();
        throw std::runtime_error("The recording display (Xvfb) could not be started.");
    }
    name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
    stop();
}

bool PrivateDisplay::alive() {
    // With WNOHANG, waitpid returns 0 only while the child still runs; after stop() pid_ is -1, so
    // this gives false.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void PrivateDisplay::stop() {
    if (pid_ <= 0)
        return;
    const pid_t pid = pid_;
    // Cleared first, so any later call returns at once.
    pid_ = -1;
    // The child has already exited; this call reaped it.
    if (waitpid(pid, nullptr, WNOHANG) == pid)
        return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
    // Checks every 10 ms, for at most kStopGraceMs.
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Blocks until the killed child is reaped.
    waitpid(pid, nullptr, 0);
}

}  // namespace slidora

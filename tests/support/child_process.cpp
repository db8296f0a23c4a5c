/*
 * Starts, reads from and stops helper processes for tests. StartChild forks and execs a command
 * with its standard streams on /dev/null. It can also hand the command a pipe on descriptor 3,
 * which ReadLine reads one line from against a deadline. StopChild ends the process with a grace
 * period and reaps it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace slidora::test {

pid_t StartChild(const std::vector<std::string>& argv, int* readyFd) {
    int fds[2] = {-1, -1};
    // Both pipe ends are close-on-exec, so other programs the test starts never inherit them.
    if (readyFd && pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    // args point into the strings of argv, which outlive execvp. The null at the end is the
    // terminator execvp requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal is set only after fork, so a parent that died in between would never
        // send it. Comparing with the pid taken before fork catches that case and exits.
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);
        if (readyFd) {
            dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
        }
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    if (readyFd) {
        // The parent closes its write end, so a read sees end of file once the child side has
        // closed the pipe.
        close(fds[1]);
        *readyFd = fds[0];
    }
    return pid;
}

bool ReadLine(int fd, std::string& line, int timeoutMs) {
    line.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        // A time-out or interrupted poll loops back and recomputes the time left, so the deadline
        // alone ends the wait.
        if (r <= 0) continue;
        char c;
        // Reading one byte at a time consumes nothing past the newline, leaving later lines in the
        // pipe for the next call.
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

void StopChild(pid_t pid, int graceMs) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG reaps the child as soon as it exits within the grace period. Otherwise SIGKILL
        // follows, with a blocking wait.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace slidora::test

/*
 * Runs an outside tool as a child process and collects its output. The constructor spawns it with
 * standard input on /dev/null, standard output into a pipe, standard error into a memory file and
 * LC_ALL=C in its environment. exited and wait reap the child and cache its exit code and signal,
 * which later calls return. RunTool reads standard output until end of pipe or its deadline, then
 * gives wait the time that is left.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace slidora {
namespace {

// The tool's environment: ours, with messages in plain English so that they read the same everywhere.
std::vector<std::string> ToolEnvironment() {
    std::vector<std::string> env;
    // Any LC_ALL or LANGUAGE entry is left out so that the one appended below is the only language
    // setting.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "LANGUAGE=", 9) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

// The pointers point into the strings of v and end with the null that exec-style calls require;
// they stay valid only while v lives unchanged.
std::vector<char*> CStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& argv) {
    if (argv.empty())
        throw std::runtime_error("No tool to run");
    int pipeFds[2];
    // Both ends are close-on-exec; the child still gets the write end because dup2 onto descriptor
    // 1 clears that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    err_ = memfd_create("tool-stderr", MFD_CLOEXEC);
    if (err_ < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    }
    // A large pipe lets the tool run ahead of a reader that takes one block at a time.
    fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    // SIGPIPE goes back to its default action in the child, so a tool whose reader has closed the
    // pipe ends instead of keeping an ignored SIGPIPE from the parent.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = ToolEnvironment();
    auto cargs = CStrings(args);
    auto cenv = CStrings(env);
    int rc = posix_spawnp(&pid_, cargs[0], &actions, &attr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent closes its copy of the write end, so the reader sees end of pipe once the tool
    // exits.
    close(pipeFds[1]);
    // posix_spawnp returns the error number itself rather than setting errno.
    if (rc != 0) {
        close(pipeFds[0]);
        close(err_);
        pid_ = -1;
        throw std::runtime_error("Cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    out_ = pipeFds[0];
}

ToolProcess::~ToolProcess() {
    if (pid_ > 0) {
        kill();
        wait(5000);
    }
    closeStdout();
    if (err_ >= 0)
        close(err_);
}

void ToolProcess::closeStdout() {
    if (out_ >= 0)
        close(out_);
    out_ = -1;
}

void ToolProcess::kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

bool ToolProcess::exited(int& exitCode) {
    if (pid_ > 0) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        // A tool still running, or an interrupted call, gives false; any other waitpid failure
        // ends the tracking with exit code -1.
        if (r == 0 || (r < 0 && errno == EINTR))
            return false;
        status_ = r == pid_ && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        signal_ = r == pid_ && WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        pid_ = -1;
    }
    exitCode = status_;
    return true;
}

int ToolProcess::wait(int timeoutMs) {
    if (pid_ <= 0)
        return status_;
    // Polls every 5 ms rather than blocking so the deadline can apply; on time-out the tool is
    // killed and reaped with a blocking waitpid.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
            return status_;
        }
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return status_ = -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            pid_ = -1;
            return status_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ToolProcess::errorOutput() const {
    std::string text;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        // pread leaves the file offset alone; that offset is shared with the tool's standard
        // error, so its later output still lands after what is there. Reading stops once the text
        // passes 1 MiB, so up to 4096 bytes more can come back.
        ssize_t n = pread(err_, buf, sizeof buf, at);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
        if (text.size() > (1 << 20))
            break;
    }
    return text;
}

std::string RunTool(const std::vector<std::string>& argv, int timeoutMs, int& exitCode,
                    std::string& errorText) {
    ToolProcess tool(argv);
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{tool.stdoutFd(), POLLIN, 0};
        // Waits only for the time left; a poll time-out or error, or end of pipe, ends the
        // reading.
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        ssize_t n = read(tool.stdoutFd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buf, static_cast<size_t>(n));
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With no time left wait gets 0 and kills a tool that has not yet exited, so exitCode is -1.
    exitCode = tool.wait(static_cast<int>(std::max<long>(0, left.count())));
    errorText = tool.errorOutput();
    return output;
}

std::string LastLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    // For the lines a, bad input and an empty one, the result is bad input; lines split on newline
    // only, so a carriage return stays in the line.
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

}  // namespace slidora

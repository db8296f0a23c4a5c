#include "console_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace slidora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBufferSize = 65536;
// After a kill, how long the pipe may take to report its end before the reader is told to stop.
constexpr auto kDrainAfterKill = std::chrono::seconds(2);
// How long a tool that has closed its output may take to exit before its group is killed.
constexpr auto kExitAfterOutputEnd = std::chrono::seconds(5);

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

  private:
    int fd_;
};

[[noreturn]] void ThrowErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The reader thread's state. mutex guards output and done; the thread alone appends to output.
struct ReaderState {
    std::mutex mutex;
    std::condition_variable finished;
    std::string output;
    bool done = false;
};

void ReadToolOutput(int readFd, int stopFd, ReaderState& state) {
    std::vector<char> buffer(kReadBufferSize);
    pollfd fds[2] = {{readFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        ssize_t got = ::read(readFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        std::lock_guard lock(state.mutex);
        AppendToolBytes(state.output, buffer.data(), static_cast<std::size_t>(got));
    }
    std::lock_guard lock(state.mutex);
    state.done = true;
    state.finished.notify_all();
}

// A text holding a NUL would reach the tool cut short, and a name holding '=' would set another variable:
// both are refused rather than run as something else.
bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

std::vector<std::string> ToolEnvironmentBlock(const ToolEnvironment& overrides) {
    for (const auto& [name, value] : overrides) {
        if (name.empty() || name.find('=') != std::string::npos || HasNul(name) || HasNul(value)) {
            throw std::invalid_argument("Invalid environment variable for a tool: \"" + name + "\"");
        }
    }
    std::vector<std::string> block;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string item(*entry);
        auto eq = item.find('=');
        if (eq != std::string::npos && overrides.count(item.substr(0, eq)) != 0) {
            continue;
        }
        block.push_back(std::move(item));
    }
    for (const auto& [name, value] : overrides) {
        block.push_back(name + "=" + value);
    }
    return block;
}

// Reaps the shell; waits at most `grace` before killing what is left of its group.
void ReapTool(pid_t pid, Clock::duration grace) {
    auto deadline = Clock::now() + grace;
    for (;;) {
        int status = 0;
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) {
            return;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void AppendToolBytes(std::string& output, const char* data, std::size_t size) {
    output.reserve(output.size() + size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\n') {
            output += "\r\n";
        } else if (c != '\r') {
            output += c;
        }
    }
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string RunConsoleTool(const std::string& commandLine, std::uint32_t timeLimitMs,
                           const ToolEnvironment& environment, const std::string& workingDirectory) {
    std::string shellCommand = commandLine;
    const std::string prefix = kShellPrefix;
    if (shellCommand.compare(0, prefix.size(), prefix) == 0) {
        shellCommand.erase(0, prefix.size());
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ThrowErrno(errno, "Cannot create the tool's output pipe");
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    Fd stopEvent(::eventfd(0, EFD_CLOEXEC));
    if (stopEvent.get() < 0) {
        ThrowErrno(errno, "Cannot create the tool reader's stop event");
    }

    std::vector<std::string> envBlock = ToolEnvironmentBlock(environment);
    std::vector<char*> envp;
    for (auto& item : envBlock) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);
    if (HasNul(shellCommand)) {
        throw std::invalid_argument("A tool's command line holds a NUL byte");
    }
    std::string shell = "/bin/sh", dashC = "-c";
    char* argv[] = {shell.data(), dashC.data(), shellCommand.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a time-out ends the shell and everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    sigaddset(&defaultSignals, SIGINT);
    sigaddset(&defaultSignals, SIGQUIT);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Everything that can throw is built above: a joinable thread must never be destroyed by an
    // exception. From here the reader is joined on every path; it ends when the pipe ends or when told.
    ReaderState state;
    std::thread reader(ReadToolOutput, readEnd.get(), stopEvent.get(), std::ref(state));
    auto stopReader = [&] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stopEvent.get(), &one, sizeof one);
    };
    pid_t pid = -1;
    int spawnError = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Only the tool keeps the write end now, so the pipe ends when the tool's side has gone.
    writeEnd.reset();
    if (spawnError != 0) {
        stopReader();
        reader.join();
        ThrowErrno(spawnError, "Cannot start the command interpreter");
    }

    bool timedOut = false;
    {
        std::unique_lock lock(state.mutex);
        if (timeLimitMs == kNoTimeLimit) {
            state.finished.wait(lock, [&] { return state.done; });
        } else {
            timedOut = !state.finished.wait_for(lock, std::chrono::milliseconds(timeLimitMs),
                                                [&] { return state.done; });
        }
    }

    if (timedOut) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        std::unique_lock lock(state.mutex);
        if (!state.finished.wait_for(lock, kDrainAfterKill, [&] { return state.done; })) {
            // Something outside the group still holds the pipe: stop reading without it.
            stopReader();
        }
    }
    reader.join();
    ReapTool(pid, timedOut ? Clock::duration::zero() : Clock::duration(kExitAfterOutputEnd));

    std::string result = timedOut ? "Process is terminated.\r\n" : "";
    result += state.output;
    return result;
}

}  // namespace slidora

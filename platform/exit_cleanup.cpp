/*
 * Keeps one list of cleanup actions for the process and runs it when SIGINT, SIGTERM or SIGHUP
 * arrives. The signal handler only writes the signal's number into a pipe. A detached thread
 * blocked on the pipe's read end then takes the registry lock, runs the actions newest first and
 * ends the process. ExitCleanup registers through whichever hooks are active, and
 * PrivateTempFolder uses it to remove its folder on a signal.
 */
#include "exit_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace slidora {
namespace {

namespace fs = std::filesystem;

struct Registry {
    std::mutex mutex;  // protects actions and next; held while the actions run on a signal
    // Keyed by ticket, and tickets only grow, so a reverse walk runs the newest registration
    // first.
    std::map<int, std::pair<void (*)(void*), void*>> actions;
    int next = 0;
};

Registry& OwnRegistry() {
    static Registry* registry = new Registry;  // never destroyed: a signal may come during exit
    return *registry;
}

int OwnAdd(void (*action)(void*), void* context) {
    Registry& r = OwnRegistry();
    std::lock_guard lock(r.mutex);
    r.actions[r.next] = {action, context};
    return r.next++;
}

void OwnRemove(int ticket) {
    Registry& r = OwnRegistry();
    std::lock_guard lock(r.mutex);
    r.actions.erase(ticket);
}

std::mutex g_hooksMutex;  // protects g_hooks
ExitCleanupHooks g_hooks{OwnAdd, OwnRemove};

int g_signalPipe[2] = {-1, -1};

// Touches only write and errno, both allowed in a signal handler, and restores errno for the
// interrupted code.
void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

// Runs on its own thread, so that the actions may do what a signal handler may not.
void EndOnSignalThread() {
    unsigned char number = 0;
    // Blocks until a signal's byte arrives, retrying any read that a signal interrupted.
    while (::read(g_signalPipe[0], &number, 1) < 0 && errno == EINTR) {
    }
    Registry& r = OwnRegistry();
    r.mutex.lock();  // kept: nothing may register or free an owner now
    for (auto it = r.actions.rbegin(); it != r.actions.rend(); ++it) {
        try {
            it->second.first(it->second.second);
        } catch (...) {
            // the next action still runs; the process ends in any case
        }
    }
    // _Exit skips atexit handlers and static destructors; e.g. SIGTERM (15) exits with 143.
    std::_Exit(128 + number);
}

}  // namespace

ExitCleanupHooks ActiveExitCleanupHooks() {
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

void UseExitCleanupHooks(const ExitCleanupHooks& hooks) {
    std::lock_guard lock(g_hooksMutex);
    g_hooks = hooks;
}

void EndOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A throw leaves call_once unmarked, so a later call tries again.
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot watch for signals: ") + std::strerror(errno));
        // Detached: it ends only by ending the process.
        std::thread(EndOnSignalThread).detach();
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets the program's blocking calls resume after the handler.
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
    });
}

ExitCleanup::ExitCleanup(std::function<void()> action) : action_(std::move(action)) {
    // The registered context is this object's address, so it must stay put; copying is deleted.
    ticket_ = ActiveExitCleanupHooks().add(Run, this);
}

ExitCleanup::~ExitCleanup() {
    ActiveExitCleanupHooks().remove(ticket_);
}

void ExitCleanup::Run(void* self) {
    static_cast<ExitCleanup*>(self)->action_();
}

namespace {

std::string MakePrivateTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/slidora-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and creates the folder with access for its owner only.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder in " +
                                 fs::path(pattern).parent_path().string() + ": " + std::strerror(errno));
    return pattern;
}

}  // namespace

PrivateTempFolder::PrivateTempFolder()
    : path_(MakePrivateTempFolder()), cleanup_([path = path_] {
          std::error_code ec;
          fs::remove_all(path, ec);
      }) {
    // The old TMPDIR is kept so the destructor can restore it, or unset it if there was none.
    if (const char* previous = std::getenv("TMPDIR")) {
        previous_ = previous;
        hadPrevious_ = true;
    }
    ::setenv("TMPDIR", path_.c_str(), 1);
}

PrivateTempFolder::~PrivateTempFolder() {
    if (hadPrevious_)
        ::setenv("TMPDIR", previous_.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    std::error_code ec;
    // The error_code overload keeps a failed or repeated removal from throwing in a destructor.
    fs::remove_all(path_, ec);
}

}  // namespace slidora

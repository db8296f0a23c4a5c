#pragma once

#include <functional>
#include <string>

namespace slidora {

// What the program started and must end with it, also when SIGINT, SIGTERM or SIGHUP ends it: the
// office's process group, a private X or sound server, temporary folders. Each owner registers an
// action for as long as it owns the thing; a signal runs the registered actions, newest first, on a
// thread of its own and exits with 128 + the signal's number. Never anything the program did not start.
//
// The office lives in a module loaded at run time with its own copy of this code: the program hands
// the module its hooks, so that there is one list per process.
struct ExitCleanupHooks {
    int (*add)(void (*action)(void* context), void* context);  // returns a ticket
    void (*remove)(int ticket);  // waits while the actions run, so an owner never frees under them
};

// The hooks registrations go to: this copy's own list unless UseExitCleanupHooks named others.
ExitCleanupHooks ActiveExitCleanupHooks();
void UseExitCleanupHooks(const ExitCleanupHooks& hooks);

// Installs the handlers (once; later calls do nothing). Until then a signal ends the process as usual.
void EndOnSignals();

// One registered action, removed by the destructor.
class ExitCleanup {
  public:
    explicit ExitCleanup(std::function<void()> action);
    ~ExitCleanup();
    ExitCleanup(const ExitCleanup&) = delete;
    ExitCleanup& operator=(const ExitCleanup&) = delete;

  private:
    static void Run(void* self);
    std::function<void()> action_;
    int ticket_ = -1;
};

// A private temporary folder for the program and everything it starts ($TMPDIR points into it), so
// that the office's, the capture's and the tools' temporary files go where one removal takes them.
// Removed by the destructor and on a signal.
class PrivateTempFolder {
  public:
    PrivateTempFolder();  // throws std::runtime_error
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
    ExitCleanup cleanup_;
};

}  // namespace slidora

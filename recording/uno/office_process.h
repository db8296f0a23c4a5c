#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exit_cleanup.h"

namespace slidora::uno {

// One office process of our own: started from $PATH in a process group of its own with a throw-away
// profile and temporary folder, listening on a private pipe. The destructor ends the whole group (the
// started program is a launcher; the office proper is its child), removes the pipes it leaves in /tmp and
// the profile; a signal that ends the program does the same.
class OfficeProcess {
  public:
    // Runs with the program's environment changed by `environment` (an empty value removes a
    // variable). Throws std::runtime_error when the office cannot be started.
    explicit OfficeProcess(const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    const std::string& connectUrl() const { return connectUrl_; }
    // The folder of the office's own program files (types and services live there).
    const std::string& programFolder() const { return programFolder_; }
    // True while the launched process has not exited.
    bool alive();
    // Notes the pipes the office listens on once it answers, so that they are removed even when it
    // dies before stop() could ask it.
    void rememberSockets();
    // Ends the process group: SIGTERM, a grace period, then SIGKILL. Safe to call twice.
    void stop(int graceMs = 5000);

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string profileDir_;
    std::string connectUrl_;
    std::string programFolder_;
    std::vector<std::string> sockets_;  // our accept pipe, then what rememberSockets() found
    std::unique_ptr<ExitCleanup> onSignal_;
};

}  // namespace slidora::uno

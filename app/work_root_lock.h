#pragma once

#include <stdexcept>
#include <string>

namespace slidora {

// Another job holds the work folder.
class WorkRootBusy : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The lock file of the work tree under appDataFolder: beside the tree, which each job deletes and makes
// again, so that the lock outlives that.
std::string WorkRootLockFile(const std::string& appDataFolder);

// What the user is told when the lock on the work tree under appDataFolder could not be taken.
std::string WorkRootLockMessage(const std::string& appDataFolder, const std::exception& failure);

// One job's hold on its work folder for its whole run: an flock on the lock file, which the system
// releases when the process ends, however it ends. A second hold in the same process (the batch run
// around its job) shares the first. Throws WorkRootBusy at once when another process holds it, and
// std::runtime_error when the lock file cannot be made.
class WorkRootLock {
  public:
    explicit WorkRootLock(const std::string& lockFile);
    ~WorkRootLock();
    WorkRootLock(const WorkRootLock&) = delete;
    WorkRootLock& operator=(const WorkRootLock&) = delete;

  private:
    std::string file_;
};

}  // namespace slidora

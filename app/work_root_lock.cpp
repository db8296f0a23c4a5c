/*
 * Holds one exclusive flock per lock-file path for the whole process, shared through a
 * reference-counted table under a mutex. The first holder opens the file and locks it without
 * waiting. Later holders of the same path only raise the count, and the last destructor closes the
 * descriptor, which releases the lock.
 */
#include "work_root_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "translations.h"

namespace slidora {
namespace {

struct Held {
    int fd = -1;
    int holders = 0;
};
std::mutex g_heldMutex;  // protects g_held
std::map<std::string, Held> g_held;

}  // namespace

std::string WorkRootLockFile(const std::string& appDataFolder) {
    return appDataFolder + "/quillmark/slidora.lock";
}

std::string WorkRootLockMessage(const std::string& appDataFolder, const std::exception& failure) {
    // Only WorkRootBusy gets the explanatory message; any other failure passes on its own text.
    if (!dynamic_cast<const WorkRootBusy*>(&failure))
        return failure.what();
    return Tr("The work folder %1 is in use by another job; give this one its own with --work-dir.")
        .arg(QString::fromStdString(appDataFolder + "/quillmark/slidora"))
        .toStdString();
}

WorkRootLock::WorkRootLock(const std::string& lockFile) : file_(lockFile) {
    std::lock_guard lock(g_heldMutex);
    Held& held = g_held[file_];
    // A second flock through a new descriptor would conflict with this process's own lock, so
    // nested holds only count.
    if (held.holders > 0) {
        ++held.holders;
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ignored);
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // This removes the entry that operator[] just made, so a failed attempt leaves no record
        // with zero holders.
        g_held.erase(file_);
        throw std::runtime_error("Cannot create " + file_ + ": " + std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        g_held.erase(file_);
        // With LOCK_NB, EWOULDBLOCK means another open file already holds the lock.
        if (error == EWOULDBLOCK)
            throw WorkRootBusy(file_);
        throw std::runtime_error("Cannot lock " + file_ + ": " + std::strerror(error));
    }
    held = {fd, 1};
}

WorkRootLock::~WorkRootLock() {
    std::lock_guard lock(g_heldMutex);
    auto it = g_held.find(file_);
    // A constructor that threw creates no object, so no destructor runs for it and the count
    // matches the successful constructions.
    if (it == g_held.end() || --it->second.holders > 0)
        return;
    ::close(it->second.fd);  // releases the lock
    g_held.erase(it);
}

}  // namespace slidora

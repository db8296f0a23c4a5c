/*
 * Starts a private LibreOffice (soffice) process in its own process group, with a fresh profile
 * folder under the temporary folder and a named accept pipe, and ends that group again. The
 * constructor first removes profiles and pipes left by earlier runs whose owner process no longer
 * exists, then creates the profile, writes the owner pid into it, forks and execs soffice, and
 * learns of an exec failure through a close-on-exec pipe. While the office runs, an ExitCleanup
 * hook can kill the group and remove its sockets and profile on a signal; stop(), also run by the
 * destructor, does the same in order: SIGTERM, a grace period, then SIGKILL. Sockets are found
 * through /proc by matching the group's open socket inodes against the /tmp/OSL_PIPE_ paths listed
 * in /proc/net/unix.
 */
#include "office_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace slidora::uno {

namespace {

// Finds an executable in $PATH; empty when there is none.
std::string FindInPath(const std::string& name) {
    const char* path = getenv("PATH");
    if (!path)
        return {};
    std::string all = path;
    size_t start = 0;
    // Using <= lets a trailing colon produce one last empty entry, taken as the current folder;
    // "/usr/bin:" checks /usr/bin/name, then ./name.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // After the last entry end equals the string's size, so start passes it and the loop ends.
        start = end + 1;
    }
    return {};
}

std::string TempFolder() {
    const char* t = getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

constexpr const char* kProfilePrefix = "slidora-office-";

// Profiles whose owning program died without ending its office (killed, crashed) are removed by the next
// start. A folder counts as stale only when its owner file names a process that no longer exists.
void RemoveStaleProfiles(const std::string& tempFolder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tempFolder, ec)) {
        if (entry.path().filename().string().rfind(kProfilePrefix, 0) != 0)
            continue;
        std::ifstream owner(entry.path() / "owner");
        long pid = 0;
        // A folder without a readable positive pid is kept, as its owner cannot be checked.
        if (!(owner >> pid) || pid <= 0)
            continue;
        // Signal 0 only probes; EPERM means the process exists under another user, so only ESRCH
        // marks the folder stale.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        fs::remove_all(entry.path(), ec);
    }
}

// The accept pipes of our offices whose program is gone (killed outright, so it could not clean up):
// "/tmp/OSL_PIPE_<uid>_slidora_<pid>_...". A pipe whose program still runs is not touched.
void RemoveStalePipes() {
    const std::string prefix = "OSL_PIPE_" + std::to_string(getuid()) + "_slidora_";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/tmp", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        // strtol stops at the underscore after the pid, so "OSL_PIPE_1000_slidora_4321_0_abc"
        // gives 4321; a name with no number gives 0 and is skipped.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code removeError;
        // symlink_status does not follow links, so only an actual socket entry is removed.
        if (fs::is_socket(entry.symlink_status(removeError)))
            fs::remove(entry.path(), removeError);
    }
}

// The program's environment with the given variables replaced, added or (empty value) removed; made
// before fork, as the child may only make async-signal-safe calls.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> result;
    auto changed = [&](const std::string& entry) {
        for (const auto& [name, value] : changes) {
            // Requires "NAME=" at the start, so a change to PATH does not drop a variable such as
            // PATHX.
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                entry[name.size()] == '=')
                return true;
        }
        return false;
    };
    for (char** e = environ; e && *e; ++e) {
        if (!changed(*e))
            result.emplace_back(*e);
    }
    for (const auto& [name, value] : changes) {
        // An entry with an empty value was filtered out above and is not added back, which removes
        // the variable.
        if (!value.empty())
            result.push_back(name + "=" + value);
    }
    return result;
}

// The Unix sockets the processes of `group` listen on: the office leaves its pipes in /tmp (whatever
// TMPDIR says) when it is ended, so they are removed after it.
std::vector<std::string> SocketsOfGroup(pid_t group) {
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(proc.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid pgrp ...: comm may hold blanks, so read after its closing parenthesis.
        const auto close = line.rfind(')');
        // For "123 (soffice bin) S 1 123 ..." the text after the last parenthesis gives state S,
        // ppid 1 and pgrp 123.
        std::istringstream fields(close == std::string::npos ? "" : line.substr(close + 1));
        std::string state;
        long ppid = 0, pgrp = 0;
        if (!(fields >> state >> ppid >> pgrp) || pgrp != group)
            continue;
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdError)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(fd.path(), linkError).string();
            // Targets look like "socket:[12345]"; substr(8, size - 9) keeps just the digits
            // between the brackets.
            if (!linkError && target.rfind("socket:[", 0) == 0)
                inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    std::vector<std::string> paths;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, st, inode, path;
        // Unnamed sockets have no path field, so the extraction fails and they are skipped.
        if (fields >> num >> refs >> protocol >> flags >> type >> st >> inode >> path &&
            inodes.count(inode) && path.rfind("/tmp/OSL_PIPE_", 0) == 0)
            paths.push_back(path);
    }
    return paths;
}

void RemoveSockets(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        std::error_code ec;
        if (fs::is_socket(fs::symlink_status(path, ec)))
            fs::remove(path, ec);
    }
}

}  // namespace

OfficeProcess::OfficeProcess(const std::vector<std::pair<std::string, std::string>>& environment) {
    const std::string soffice = FindInPath("soffice");
    if (soffice.empty())
        throw std::runtime_error("LibreOffice (soffice) was not found in PATH");
    std::error_code ec;
    const fs::path real = fs::canonical(soffice, ec);
    // The canonical path resolves a symlink in PATH to the folder soffice really lives in; when
    // that fails, the PATH folder is used.
    programFolder_ = ec ? fs::path(soffice).parent_path().string() : real.parent_path().string();

    RemoveStaleProfiles(TempFolder());
    RemoveStalePipes();
    std::string templ = TempFolder() + "/" + kProfilePrefix + "XXXXXX";
    if (!mkdtemp(templ.data())) {
        throw std::runtime_error("cannot create a profile folder for LibreOffice: " +
                                 std::string(strerror(errno)));
    }
    profileDir_ = templ;
    // A later start reads this file in RemoveStaleProfiles to tell whether this folder's program
    // still runs.
    std::ofstream(profileDir_ + "/owner") << getpid() << "\n";
    // The counter keeps pipe names distinct when one program starts several offices.
    static std::atomic<int> counter{0};
    // substr(15) skips the 15-character "slidora-office-" prefix, leaving the random characters
    // mkdtemp put in place of XXXXXX.
    const std::string pipeName = "slidora_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                                 "_" + fs::path(profileDir_).filename().string().substr(15);
    connectUrl_ = "uno:pipe,name=" + pipeName + ";urp;StarOffice.ComponentContext";
    // The expected pipe path is recorded up front, so stop() and the signal hook can remove it
    // even when /proc no longer lists it.
    sockets_ = {"/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipeName};

    std::vector<std::string> argv = {soffice,
                                     "--nologo",
                                     "--nodefault",
                                     "--norestore",
                                     "--nolockcheck",
                                     "--nofirststartwizard",
                                     "-env:UserInstallation=file://" + profileDir_,
                                     "--accept=pipe,name=" + pipeName + ";urp;"};
    // These pointers point into argv's strings, so argv must stay unchanged until exec.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // The office's own temporary files go inside its profile folder, removed with it.
    const std::string officeTemp = profileDir_ + "/tmp";
    fs::create_directory(officeTemp, ec);
    auto officeEnvironment = environment;
    officeEnvironment.emplace_back("TMPDIR", officeTemp);
    std::vector<std::string> envStrings = ChildEnvironment(officeEnvironment);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int errPipe[2];
    // With O_CLOEXEC a successful exec closes the write end and the parent reads end of file; a
    // failed exec writes errno instead.
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        fs::remove_all(profileDir_, ec);
        throw std::runtime_error("cannot start LibreOffice: pipe failed");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec: the parent may run other threads.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // gives up here.
        if (getppid() != parent)
            _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execve(args[0], args.data(), envp.data());
        int e = errno;
        (void)!write(errPipe[1], &e, sizeof e);
        _exit(127);
    }
    // The parent must close its write end, or the read below would never see end of file after a
    // successful exec.
    close(errPipe[1]);
    if (pid_ < 0) {
        close(errPipe[0]);
        fs::remove_all(profileDir_, ec);
        throw std::runtime_error("cannot start LibreOffice: fork failed");
    }
    // Calling setpgid on both sides removes the race over which side runs first.
    setpgid(pid_, pid_);  // also from here, so the group exists before we ever signal it
    // Ended at once on a signal: the launcher's child ignores the SIGTERM its parent's death sends.
    onSignal_ = std::make_unique<ExitCleanup>([group = pid_, profile = profileDir_, ours = sockets_] {
        const auto sockets = SocketsOfGroup(group);
        kill(-group, SIGKILL);
        RemoveSockets(sockets);
        RemoveSockets(ours);
        std::error_code ec;
        fs::remove_all(profile, ec);
    });
    int childErr = 0;
    ssize_t n;
    do {
        n = read(errPipe[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    close(errPipe[0]);
    // A full errno value means exec failed; the child is reaped here so it leaves no zombie, and
    // reaped_ keeps stop() from waiting on it again.
    if (n == static_cast<ssize_t>(sizeof childErr)) {
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
        fs::remove_all(profileDir_, ec);
        throw std::runtime_error("cannot start LibreOffice (" + soffice + "): " + strerror(childErr));
    }
}

OfficeProcess::~OfficeProcess() {
    stop();
}

// Reports only on the launcher process; once it has been reaped the answer stays false.
bool OfficeProcess::alive() {
    if (reaped_ || pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

// Adds the sockets the group holds right now, without duplicates, so they can still be removed
// after its processes are gone and /proc no longer shows them.
void OfficeProcess::rememberSockets() {
    if (pid_ <= 0)
        return;
    for (std::string& path : SocketsOfGroup(pid_)) {
        if (std::find(sockets_.begin(), sockets_.end(), path) == sockets_.end())
            sockets_.push_back(std::move(path));
    }
}

void OfficeProcess::stop(int graceMs) {
    if (pid_ > 0) {
        auto groupAlive = [&] {
            // Reaping matters: a zombie launcher still counts as a group member for kill(), so the
            // group would never look ended.
            alive();  // reaps the launcher when it has exited
            return kill(-pid_, 0) == 0 || errno == EPERM;
        };
        // Read before signalling, since the fds of ended processes vanish from /proc.
        std::vector<std::string> sockets = SocketsOfGroup(pid_);
        if (groupAlive()) {
            // SIGTERM first, polled every 20 ms for graceMs; whatever survives gets SIGKILL and up
            // to 5 s more.
            kill(-pid_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
            while (groupAlive() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (groupAlive()) {
                kill(-pid_, SIGKILL);
                const auto killDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (groupAlive() && std::chrono::steady_clock::now() < killDeadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        }
        // A launcher still unreaped at this point is killed and waited for, blocking, so no zombie
        // stays behind.
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
        }
        RemoveSockets(sockets);
        RemoveSockets(sockets_);
        // A pid of -1 makes a second call, such as the destructor after an explicit stop(), skip
        // the process part.
        pid_ = -1;
    }
    if (!profileDir_.empty()) {
        std::error_code ec;
        fs::remove_all(profileDir_, ec);
        profileDir_.clear();
    }
    // Dropping the hook after cleanup keeps a later signal from acting on a group and profile that
    // are already gone.
    onSignal_.reset();
}

}  // namespace slidora::uno

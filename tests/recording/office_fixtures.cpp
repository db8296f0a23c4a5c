/*
 * Gives recording tests a private TMPDIR, runs helper programs under a deadline, and builds
 * presentation fixtures with a maker program that sits beside the test binary. Fixtures are cached
 * under file names derived from the slide text and the maker's modification time. The remaining
 * functions scan /proc for three things: office processes whose profile lies under a given folder,
 * processes carrying an environment entry, and such an office's DISPLAY. LeftoverProfiles walks
 * the folder itself for profile folders still on disk.
 */
#include "office_fixtures.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace slidora::test {

// mkdtemp fills in the trailing XXXXXX in place, which is why templ's buffer is passed. Setting
// TMPDIR with overwrite on makes every program started afterwards inherit the folder.
std::string UsePrivateTempFolder() {
    std::string templ = (fs::temp_directory_path() / "slidora-rectest-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    setenv("TMPDIR", templ.c_str(), 1);
    return templ;
}

// The pointers in args refer into argv's strings, so argv must stay alive through the spawn. The
// trailing nullptr ends the list as posix_spawnp expects.
int RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of 0 makes the child lead a new group whose id is its pid, so kill(-pid) on
    // time-out also reaches what it started within that group.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // Polls every 20 ms, so a timeoutMs of 120000 gives up after about two minutes; the blocking
    // waitpid then reaps the killed child.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal also yields -1, the same as a time-out.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// /proc/self/exe resolves to the running test binary, so the maker must be built into the same
// folder.
fs::path Maker() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "make_presentation";
}

}  // namespace

std::vector<std::string> CachedPresentations(
    const std::vector<std::pair<std::string, std::string>>& slidesAndExt) {
    const fs::path cache = SLIDORA_FIXTURE_CACHE;
    fs::create_directories(cache);
    // Rebuilding the maker changes this time and thus every key, so stale cached files are no
    // longer matched; they are not deleted. The same slides with ".pptx" and ".odp" share one key
    // and differ only by extension.
    const auto makerTime = fs::last_write_time(Maker()).time_since_epoch().count();
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> missing;
    std::vector<std::pair<std::string, std::string>> renames;
    for (const auto& [slides, ext] : slidesAndExt) {
        const std::string key =
            std::to_string(std::hash<std::string>{}(slides + "@" + std::to_string(makerTime)));
        const std::string path = (cache / (key + ext)).string();
        paths.push_back(path);
        if (fs::exists(path))
            continue;
        // Written under a private name and renamed, so parallel test processes never see half a file.
        const std::string temp = (cache / (key + ".part" + std::to_string(getpid()) + ext)).string();
        missing.emplace_back(temp, slides);
        renames.emplace_back(temp, path);
    }
    // All missing files come from one maker run. Renames happen only if it succeeds, since
    // MakePresentations throws otherwise.
    if (!missing.empty()) {
        MakePresentations(missing);
        for (const auto& [from, to] : renames)
            fs::rename(from, to);
    }
    return paths;
}

void MakePresentations(const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path maker = Maker();
    std::vector<std::string> argv{maker.string()};
    // The maker's arguments alternate file and slide text after its own path.
    for (const auto& [file, slides] : files) {
        argv.push_back(file);
        argv.push_back(slides);
    }
    if (RunProgram(argv, 120000) != 0)
        throw std::runtime_error("the fixture maker failed");
}

namespace {

// The NUL-separated entries of /proc/<pid>/<name> (cmdline, environ); empty when it cannot be read.
std::vector<std::string> ProcEntries(const std::string& pid, const char* name) {
    std::ifstream in("/proc/" + pid + "/" + name, std::ios::binary);
    std::vector<std::string> entries;
    std::string entry;
    while (std::getline(in, entry, '\0'))
        entries.push_back(entry);
    return entries;
}

std::vector<std::string> ProcessIds() {
    std::vector<std::string> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(name);
    }
    return pids;
}

}  // namespace

std::vector<int> OurOfficeProcesses(const std::string& tempFolder) {
    std::vector<int> pids;
    // The program itself puts its office's profile in a private folder inside tempFolder.
    const std::string marker = "-env:UserInstallation=file://" + tempFolder + "/";
    for (const std::string& pid : ProcessIds()) {
        for (const std::string& arg : ProcEntries(pid, "cmdline")) {
            // Both the profile prefix and the folder-name part must match; the break counts each
            // pid once.
            if (arg.rfind(marker, 0) == 0 && arg.find("/slidora-office-") != std::string::npos) {
                pids.push_back(std::stoi(pid));
                break;
            }
        }
    }
    return pids;
}

std::vector<int> ProcessesWithEnvironment(const std::string& entry) {
    std::vector<int> pids;
    for (const std::string& pid : ProcessIds()) {
        const auto environment = ProcEntries(pid, "environ");
        if (std::find(environment.begin(), environment.end(), entry) != environment.end())
            pids.push_back(std::stoi(pid));
    }
    return pids;
}

std::string OfficeDisplay(const std::string& tempFolder) {
    for (int pid : OurOfficeProcesses(tempFolder)) {
        for (const std::string& entry : ProcEntries(std::to_string(pid), "environ")) {
            // Returns the first DISPLAY found, with its eight-character "DISPLAY=" prefix
            // stripped.
            if (entry.rfind("DISPLAY=", 0) == 0)
                return entry.substr(8);
        }
    }
    return "";
}

std::vector<std::string> LeftoverProfiles(const std::string& tempFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads end the walk instead of throwing if a folder vanishes meanwhile.
    for (auto it = fs::recursive_directory_iterator(tempFolder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Traced: tempFolder/slidora-office-a is found at depth 0 and
        // tempFolder/p/slidora-office-b at depth 1, but tempFolder/p/q/slidora-office-c is never
        // reached.
        if (it->is_directory() && it->path().filename().string().rfind("slidora-office-", 0) == 0) {
            out.push_back(it->path());
            it.disable_recursion_pending();
        } else if (it.depth() >= 1) {
            it.disable_recursion_pending();  // profiles lie in tempFolder or in a private folder of the
                                             // program's
        }
    }
    return out;
}

}  // namespace slidora::test

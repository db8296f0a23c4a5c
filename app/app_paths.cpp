/*
 * Finds where the program and its data live on a Unix system: the per-user data folder from
 * XDG_DATA_HOME or HOME, the executable's path from the /proc/self/exe link and its folder, and
 * the kernel name from uname. Each function stands alone and reads the environment or the system
 * when it is called. GetAppDataFolder throws when it finds no folder, while ProgramFile and
 * OsPlatform return an empty string.
 */
#include "app_paths.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace slidora {

std::string GetAppDataFolder() {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        std::string folder = data;
        // Trailing slashes are dropped but a lone '/' stays, so "/data//" becomes "/data".
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        std::string folder = home;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        // A HOME of "/" gives "/.local/share" rather than a path with a doubled slash.
        return (folder == "/" ? "" : folder) + "/.local/share";
    }
    throw std::runtime_error("Could not determine Program Dtata path");
}

std::string ProgramFolderOf(const std::string& programFile) {
    auto slash = programFile.rfind('/');
    // The slash is kept, so "/opt/app/bin" gives "/opt/app/"; a name without any slash gives an
    // empty folder.
    return slash == std::string::npos ? std::string() : programFile.substr(0, slash + 1);
}

std::string ProgramFile() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string OsPlatform() {
    utsname name{};
    return ::uname(&name) == 0 ? std::string(name.sysname) : std::string();
}

bool IsNtPlatformName(const std::string& platform) {
    std::string upper = platform;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("NT") != std::string::npos;
}

}  // namespace slidora

#include "work_folders.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace slidora {
namespace {

// "a/b/" names the folder b; without the trailing '/' a link named b is looked at, not its target.
fs::path WithoutTrailingSlash(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return fs::path(trimmed);
}

}  // namespace

bool EmptyFolder(const std::string& path) {
    const fs::path folder = WithoutTrailingSlash(path);
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(folder, error))) {
        return false;
    }
    fs::directory_iterator entries(folder, error);
    if (error) {
        return false;
    }
    for (const auto& entry : entries) {
        std::error_code ignored;
        if (fs::is_directory(entry.symlink_status(ignored))) {
            EmptyFolder(entry.path().string());
        }
        fs::remove(entry.path(), ignored);
    }
    return true;
}

bool DeleteFolderTree(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const fs::path folder = WithoutTrailingSlash(path);
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(folder, error))) {
        return fs::remove(folder, error);
    }
    if (!EmptyFolder(folder.string())) {
        return false;
    }
    return fs::remove(folder, error);
}

void PrepareWorkFolders(JobSettings& settings, const std::string& appDataFolder) {
    const std::string workRoot = appDataFolder + "/quillmark/slidora";
    settings.WorkDir = workRoot + "/";
    for (const char* name : kWorkSubFolders) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(settings.WorkDir + name, error))) {
            DeleteFolderTree(settings.WorkDir + name);
        }
    }
    {
        std::error_code error;
        if (fs::exists(fs::symlink_status(workRoot, error))) {
            DeleteFolderTree(workRoot);
        }
    }

    // A fresh account may lack the data folder itself; a failure here shows at the first folder below.
    {
        std::error_code ignored;
        fs::create_directories(appDataFolder, ignored);
    }
    // One level at a time, stopping at the first failure.
    const std::string suffixes[] = {"/quillmark",
                                    "/quillmark/slidora",
                                    "/quillmark/slidora/avi",
                                    "/quillmark/slidora/dvd",
                                    "/quillmark/slidora/mpg",
                                    "/quillmark/slidora/temp",
                                    "/quillmark/slidora/temppic"};
    bool first = true;
    for (const auto& suffix : suffixes) {
        const fs::path folder = appDataFolder + suffix;
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            if (!fs::create_directory(folder, error) || error) {
                throw std::runtime_error("Cannot create " + appDataFolder + suffix + (first ? "/" : ""));
            }
        }
        first = false;
    }
    settings.WorkRoot = workRoot;
    settings.WorkDir = workRoot + "/";
}

}  // namespace slidora

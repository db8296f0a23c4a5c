/*
 * Deletes and recreates the user's work tree. EmptyFolder removes a folder's contents recursively
 * without following links, and DeleteFolderTree then removes the folder itself. PrepareWorkFolders
 * clears the tree's sub-folders and root, then creates the root's parent, the root and each
 * sub-folder in that order. It throws at the first folder it cannot make.
 */
#include "work_folders.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace slidora {
namespace {

// "a/b/" names the folder b; without the trailing '/' a link named b is looked at, not its target.
fs::path WithoutTrailingSlash(const std::string& path) {
    std::string trimmed = path;
    // Keeping at least one character leaves "/" as it is; "a/b//" becomes "a/b".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return fs::path(trimmed);
}

}  // namespace

bool EmptyFolder(const std::string& path) {
    const fs::path folder = WithoutTrailingSlash(path);
    std::error_code error;
    // A link is refused here, so emptying never reaches its target.
    if (fs::is_symlink(fs::symlink_status(folder, error))) {
        return false;
    }
    fs::directory_iterator entries(folder, error);
    if (error) {
        return false;
    }
    for (const auto& entry : entries) {
        std::error_code ignored;
        // Using symlink_status means a link to a folder is removed as a link, never entered.
        // Failures inside the recursion only leave the sub-folder non-empty, and its removal then
        // fails quietly.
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

WorkTree PrepareWorkFolders(const std::string& appDataFolder) {
    const WorkTree tree = WorkTree::Under(appDataFolder);
    const std::vector<std::string> subFolders = tree.subFolders();
    for (const std::string& folder : subFolders) {
        std::error_code error;
        // symlink_status makes a dangling link count as existing, so it is removed too.
        if (fs::exists(fs::symlink_status(folder, error))) {
            DeleteFolderTree(folder);
        }
    }
    {
        std::error_code error;
        if (fs::exists(fs::symlink_status(tree.root, error))) {
            DeleteFolderTree(tree.root);
        }
    }

    // A fresh account may lack the data folder itself; a failure here shows at the first folder below.
    {
        std::error_code ignored;
        fs::create_directories(appDataFolder, ignored);
    }
    // One level at a time, stopping at the first failure.
    std::vector<std::string> folders{fs::path(tree.root).parent_path().string(), tree.root};
    folders.insert(folders.end(), subFolders.begin(), subFolders.end());
    bool first = true;
    for (const auto& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            // A plain file at this path makes the create fail, and the job stops here. Only the
            // first folder, the root's parent, gets a trailing '/' in the message.
            if (!fs::create_directory(folder, error) || error) {
                throw std::runtime_error("Cannot create " + folder + (first ? "/" : ""));
            }
        }
        first = false;
    }
    return tree;
}

}  // namespace slidora

#pragma once

#include <string>

#include "work_tree.h"

namespace slidora {

// Deletes everything inside the folder; single failures are skipped. Sub-folders are emptied and removed,
// symbolic links are removed as links and never followed. Returns false when the folder cannot be
// listed (or is itself a link). Works on absolute paths: the current directory never changes.
bool EmptyFolder(const std::string& path);

// Empties and removes the folder; a link is removed as a link. False for an empty path or on failure.
bool DeleteFolderTree(const std::string& path);

// Deletes the user's work tree with everything in it and makes it again, empty, with its five
// sub-folders, and returns it. Throws std::runtime_error "Cannot create <folder>" when a folder cannot be
// made.
WorkTree PrepareWorkFolders(const std::string& appDataFolder);

}  // namespace slidora

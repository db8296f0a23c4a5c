#pragma once

#include <string>

#include "job_settings.h"

namespace slidora {

// The work tree's sub-folders, in the order they are made.
inline constexpr const char* kWorkSubFolders[] = {"avi", "dvd", "mpg", "temp", "temppic"};

// Deletes everything inside the folder; single failures are skipped. Sub-folders are emptied and removed,
// symbolic links are removed as links and never followed. Returns false when the folder cannot be
// listed (or is itself a link). Works on absolute paths: the current directory never changes.
bool EmptyFolder(const std::string& path);

// Empties and removes the folder; a link is removed as a link. False for an empty path or on failure.
bool DeleteFolderTree(const std::string& path);

// Deletes the work tree under appDataFolder + "/quillmark/slidora" with everything in it and makes it
// again, empty, with its five sub-folders; sets WorkRoot and WorkDir. Throws std::runtime_error
// "Cannot create <folder>" when a folder cannot be made.
void PrepareWorkFolders(JobSettings& settings, const std::string& appDataFolder);

}  // namespace slidora

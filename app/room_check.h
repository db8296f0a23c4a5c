#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slidora {

// Bytes a job writes into its work tree for a show whose segments last these milliseconds: the
// recorded segments, their DVD conversions, the authored DVD, and the menus and pictures.
std::uint64_t EstimateWorkBytes(const std::vector<int>& segmentMilliseconds);

// Free bytes for an unprivileged writer in the file system that holds a folder; statvfs by default.
using FreeSpaceProbe = std::function<std::uint64_t(const std::string& folder)>;
std::uint64_t FreeBytes(const std::string& folder);

// The check before recording: "" when the work folder can be written and has room for the estimate,
// else the message with the figures.
std::string WorkFolderRefusal(const std::string& workRoot, const std::vector<int>& segmentMilliseconds,
                              const FreeSpaceProbe& freeBytes = FreeBytes);

}  // namespace slidora

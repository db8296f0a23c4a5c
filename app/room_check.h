#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slidora {

// The plan's segment lengths in whole milliseconds.
std::vector<int> SegmentMilliseconds(const std::vector<double>& segmentSeconds);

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

// Bytes of the disc image of such a show: the authored DVD with its menus.
std::uint64_t EstimateImageBytes(const std::vector<int>& segmentMilliseconds);

// The check of a disc image's folder before anything runs: "" when it is a folder that can be written,
// else the message naming it and the cause.
std::string ImageFolderRefusal(const std::string& imageFile);

// The check before recording: "" when the image's folder has room for the image, and for the work tree
// as well where both lie on one file system; else the message with the figures.
std::string ImageRoomRefusal(const std::string& imageFile, const std::string& workRoot,
                             const std::vector<int>& segmentMilliseconds,
                             const FreeSpaceProbe& freeBytes = FreeBytes);

}  // namespace slidora

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slidora {

// One file of an ISO 9660 directory tree. Files above 4 GiB are stored in several extents.
struct IsoFile {
    std::string path;  // "/VIDEO_TS/VTS_01_1.VOB", version suffix removed
    uint64_t size = 0;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // byte offset, length
};

// Reads len bytes at byte offset into buf; false when they cannot be read.
using BlockReader = std::function<bool(uint64_t offset, char* buf, size_t len)>;

// Lists every file of the image's primary ISO 9660 tree. Throws std::runtime_error on a damaged or
// missing volume descriptor or directory.
std::vector<IsoFile> ListIsoFiles(const BlockReader& read);

// True when the image carries a UDF volume recognition sequence (BEA01, NSR02/NSR03, TEA01).
bool HasUdfRecognition(const BlockReader& read);

}  // namespace slidora

/*
 * Reads an ISO 9660 image through a caller's BlockReader. ListIsoFiles scans the volume
 * descriptors from block 16 for the primary one, then walks from its root directory record.
 * ReadDirectory recurses through folders and collects each file's path, size and extents.
 * HasUdfRecognition scans blocks 16 to 63 for the UDF recognition sequence. Damage makes the
 * listing throw std::runtime_error, while the UDF check returns false instead.
 */
#include "iso9660_reader.h"

#include <cstring>
#include <stdexcept>

namespace slidora {
namespace {

constexpr uint64_t kBlock = 2048;
constexpr int kMaxDepth = 16;  // a damaged image must not recurse for ever

// Reads a little-endian 32-bit field; ISO 9660 stores these fields in both byte orders, and this
// reads the first half.
uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

void ReadDirectory(const BlockReader& read, uint64_t lba, uint32_t size, const std::string& prefix, int depth,
                   std::vector<IsoFile>& files) {
    if (depth > kMaxDepth)
        throw std::runtime_error("The image's folders are nested too deep.");
    if (size > 64u * 1024 * 1024)
        throw std::runtime_error("An image folder is implausibly large.");
    std::vector<unsigned char> dir(size);
    if (!read(lba * kBlock, reinterpret_cast<char*>(dir.data()), size))
        throw std::runtime_error("An image folder cannot be read.");
    size_t pos = 0;
    while (pos < size) {
        unsigned len = dir[pos];
        if (len == 0) {  // records never cross a block: go on at the next one
            // Jumps to the next 2048-byte boundary: a zero at position 2100 moves on to 4096.
            pos = (pos / kBlock + 1) * kBlock;
            continue;
        }
        // 34 is the smallest record: 33 fixed bytes plus a one-byte name.
        if (len < 34 || pos + len > size)
            throw std::runtime_error("An image folder record is damaged.");
        const unsigned char* r = &dir[pos];
        unsigned nameLen = r[32];
        if (33 + nameLen > len)
            throw std::runtime_error("An image folder record is damaged.");
        std::string name(reinterpret_cast<const char*>(r + 33), nameLen);
        // The extent's block number sits at offset 2, the data length at 10, the flags at 25 and
        // the name length at 32.
        uint32_t extent = Le32(r + 2);
        uint32_t dataLen = Le32(r + 10);
        unsigned flags = r[25];
        pos += len;
        if (nameLen == 1 && (name[0] == '\0' || name[0] == '\1'))
            continue;  // "." and ".."
        // The version suffix and a trailing dot are dropped: "VTS_01_1.VOB;1" becomes
        // "VTS_01_1.VOB", and "README.;1" becomes "README".
        if (auto semi = name.find(';'); semi != std::string::npos)
            name.resize(semi);
        if (!name.empty() && name.back() == '.')
            name.pop_back();
        std::string path = prefix + "/" + name;
        // Flag bit 0x02 marks a directory, which is read recursively with its own extent and
        // length.
        if (flags & 0x02) {
            ReadDirectory(read, extent, dataLen, path, depth + 1, files);
            continue;
        }
        // A multi-extent file continues in the next record of the same name.
        if (!files.empty() && files.back().path == path) {
            // Offsets are stored in bytes, extent times 2048; the size is the sum of all extents.
            files.back().extents.emplace_back(extent * kBlock, dataLen);
            files.back().size += dataLen;
        } else {
            files.push_back({path, dataLen, {{extent * kBlock, dataLen}}});
        }
    }
}

}  // namespace

std::vector<IsoFile> ListIsoFiles(const BlockReader& read) {
    unsigned char pvd[kBlock];
    // The descriptors start at block 16. The scan ends at a block without "CD001", at the
    // terminator (type 255), or after block 31.
    for (uint64_t block = 16; block < 32; ++block) {
        if (!read(block * kBlock, reinterpret_cast<char*>(pvd), kBlock))
            throw std::runtime_error("The image's volume descriptor cannot be read.");
        if (std::memcmp(pvd + 1, "CD001", 5) != 0)
            break;
        if (pvd[0] == 255)
            break;  // terminator before a primary descriptor
        if (pvd[0] == 1) {
            // The root directory record sits at byte 156 of the primary descriptor (type 1).
            const unsigned char* root = pvd + 156;
            std::vector<IsoFile> files;
            ReadDirectory(read, Le32(root + 2), Le32(root + 10), "", 0, files);
            return files;
        }
    }
    throw std::runtime_error("The image has no ISO 9660 volume descriptor.");
}

bool HasUdfRecognition(const BlockReader& read) {
    bool bea = false, nsr = false;
    char d[kBlock];
    // NSR02 or NSR03 only counts after BEA01, and TEA01 decides the result. ISO 9660, boot and
    // CDW02 descriptors in between are skipped, and any other identifier fails.
    for (uint64_t block = 16; block < 64; ++block) {
        if (!read(block * kBlock, d, kBlock))
            return false;
        std::string id(d + 1, 5);
        if (id == "BEA01")
            bea = true;
        else if (id == "NSR02" || id == "NSR03")
            nsr = bea;
        else if (id == "TEA01")
            return bea && nsr;
        else if (id != "CD001" && id != "BOOT2" && id != "CDW02")
            return false;
    }
    return false;
}

}  // namespace slidora

/*
 * Checks a written image against its source files. It lists the image's ISO 9660 tree once into a
 * map keyed by upper-case path. For each item it then checks the size and compares each extent in
 * 1 MiB pieces, read from the image and from the same running offset of the source. Each file gets
 * exactly one status passed to report. A stop request between pieces or after a file returns -1 at
 * once, before that file is reported.
 */
#include "image_verify.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>

namespace slidora {
namespace {

std::string Upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Owns a source file's descriptor.
struct SourceFile {
    // O_CLOEXEC keeps the descriptor from being inherited by processes started later; fd is
    // negative when open fails.
    explicit SourceFile(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~SourceFile() {
        if (fd >= 0)
            close(fd);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    int fd;
};

}  // namespace

long VerifyImageFiles(const std::vector<DataItem>& files, const BlockReader& read,
                      const std::function<void(int, const DataItem&, long, long)>& report,
                      const std::function<bool()>& stop) {
    // Keys are upper-cased here and at lookup, so paths match regardless of case.
    std::map<std::string, IsoFile> disc;
    try {
        for (auto& f : ListIsoFiles(read))
            disc.emplace(Upper(f.path), std::move(f));
    } catch (const std::exception&) {
        // An unreadable directory leaves every file unreadable on the disc; reported one by one below.
    }
    // Two 1 MiB buffers are reused for every file.
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> a(kChunk), b(kChunk);
    const long count = static_cast<long>(files.size());
    long matched = 0;
    for (long i = 0; i < count; ++i) {
        const DataItem& item = files[static_cast<size_t>(i)];
        SourceFile source(item.sourcePath);
        std::error_code ec;
        const uint64_t sourceSize = std::filesystem::file_size(item.sourcePath, ec);
        auto it = disc.find(Upper(item.discPath));
        int status = kVerifyMatched;
        // Checks run in order: unreadable source, then a file absent from the disc listing, then a
        // size difference. Only a file still matched goes on to the byte compare.
        if (source.fd < 0 || ec)
            status = kVerifySourceUnreadable;
        else if (it == disc.end())
            status = kVerifyDiscUnreadable;
        else if (it->second.size != sourceSize)
            status = kVerifySizeMismatch;
        // sourceAt runs across extents, so a file in two extents compares its second extent with
        // the source bytes that follow the first.
        uint64_t sourceAt = 0;
        for (size_t e = 0; status == kVerifyMatched && it != disc.end() && e < it->second.extents.size();
             ++e) {
            const auto [offset, length] = it->second.extents[e];
            for (uint64_t done = 0; done < length && status == kVerifyMatched; done += kChunk) {
                if (stop())
                    return -1;
                // The last piece of an extent is shorter: 2.5 MiB is read as 1, 1 and 0.5 MiB.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, length - done));
                if (!read(offset + done, a.data(), n))
                    status = kVerifyDiscUnreadable;
                else if (pread(source.fd, b.data(), n, static_cast<off_t>(sourceAt)) !=
                         static_cast<ssize_t>(n))
                    status = kVerifySourceUnreadable;
                else if (std::memcmp(a.data(), b.data(), n) != 0)
                    status = kVerifyContentMismatch;
                sourceAt += n;
            }
        }
        if (stop())
            return -1;
        // Any status ranked at or above kVerifyMatched counts toward the matched total.
        if (status >= kVerifyMatched)
            ++matched;
        report(status, item, i + 1, count);
    }
    return matched;
}

}  // namespace slidora

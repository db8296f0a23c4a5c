/*
 * Helpers for putting a finished file in place: they reserve a unique temporary name by creating
 * it, move a file onto its target even across file systems, and remove leftovers. MakeTempName
 * takes its starting number from an injectable tick function, so the clock can be replaced.
 */
#include "temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

namespace slidora::framecap {

uint32_t TickCount() {
    // Milliseconds since the steady clock's epoch, cut to 32 bits; the value wraps about every
    // 49.7 days.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string MakeTempName(const std::string& folder, const std::string& prefixAndSuffix,
                         const std::string& extension, const std::function<uint32_t()>& tick) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += prefixAndSuffix;
    uint32_t n = tick();
    // A full folder of taken names must not loop for ever.
    for (int attempt = 0; attempt < 100000; ++attempt, ++n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", n);
        const std::string name = base + hex + extension;
        // O_EXCL makes the open fail with EEXIST when the name exists, so checking the name and
        // reserving it are one step. The empty file stays as the placeholder; the unsigned n wraps
        // to 0 past 0xffffffff.
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

namespace {
bool CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // Copies in 1 MiB blocks. The inner loop repeats write until the whole block is out, because
    // write may take fewer bytes than asked.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    ::close(in);
    // The copy is synced before close, so it is on disk before MoveReplacing unlinks the source.
    // Any failure removes the partial target.
    if (::fsync(out) != 0)
        ok = false;
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}
}  // namespace

bool MoveReplacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // EXDEV means the paths lie on different file systems; any other rename failure is returned as
    // it is.
    if (errno != EXDEV)
        return false;
    if (!CopyFile(from, to))
        return false;
    ::unlink(from.c_str());
    return true;
}

void RemoveFile(const std::string& path) {
    if (!path.empty())
        ::unlink(path.c_str());
}

}  // namespace slidora::framecap

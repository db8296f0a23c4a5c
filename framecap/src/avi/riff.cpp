/*
 * Byte-order helpers, two random-access byte sources, a walker for RIFF chunk headers, and a
 * buffered writer that can patch bytes it has already written. A reader calls ReadRiffChunks for
 * the top-level chunks, then ReadChunks on a chunk's data range to step into its lists. Every read
 * goes through ByteSource::readAt, which throws RiffError instead of returning short. FileSink's
 * position runs ahead of the file by the bytes it has buffered; flush, patch and close write those
 * bytes out before they touch the file.
 */
#include "riff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace slidora::framecap {

// Byte 0 of the code is the first character, so MakeFourCC("LIST") turns back into "LIST". Bytes
// outside printable ASCII show as '?', which keeps error texts readable.
std::string FourCCText(uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xff);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutLE64(std::vector<uint8_t>& out, uint64_t v) {
    PutLE32(out, uint32_t(v));
    PutLE32(out, uint32_t(v >> 32));
}
void SetLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

FileSource::FileSource(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw RiffError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        ::close(fd_);
        throw RiffError("cannot read " + path);
    }
    size_ = uint64_t(st.st_size);
}

FileSource::~FileSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

// pread leaves the descriptor's own offset alone, so the method keeps no position and can stay
// const. Interrupted calls retry and partial reads advance. A return of 0 means the file ended
// before n bytes, and it throws like any other error.
void FileSource::readAt(uint64_t offset, void* buffer, size_t n) const {
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(fd_, out, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw RiffError("short read");
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
}

void MemorySource::readAt(uint64_t offset, void* buffer, size_t n) const {
    // Testing offset first keeps size_ - offset from wrapping: with size_ 10 and offset 12, the
    // first test fails instead of a huge remainder passing.
    if (offset > size_ || n > size_ - offset)
        throw RiffError("short read");
    std::memcpy(buffer, data_ + offset, n);
}

std::vector<RiffChunk> ReadChunks(const ByteSource& source, uint64_t begin, uint64_t end) {
    std::vector<RiffChunk> chunks;
    uint64_t at = begin;
    while (at + 8 <= end) {
        uint8_t header[12];
        source.readAt(at, header, 8);
        RiffChunk chunk;
        chunk.id = GetLE32(header);
        chunk.size = GetLE32(header + 4);
        chunk.headerOffset = at;
        chunk.dataOffset = at + 8;
        // The pad byte is left out of this check: a 5-byte chunk whose data starts at 100 in a
        // range ending at 105 is accepted, and its end() of 106 stops the loop.
        if (chunk.dataOffset + chunk.size > end)
            throw RiffError("chunk " + FourCCText(chunk.id) + " overruns its list");
        // A list's four-byte type is read into the spare tail of the header buffer, and a list too
        // short to hold it throws.
        if (chunk.id == MakeFourCC("RIFF") || chunk.id == MakeFourCC("LIST")) {
            if (chunk.size < 4)
                throw RiffError("list without type");
            source.readAt(chunk.dataOffset, header + 8, 4);
            chunk.listType = GetLE32(header + 8);
        }
        chunks.push_back(chunk);
        at = chunk.end();
    }
    return chunks;
}

std::vector<RiffChunk> ReadRiffChunks(const ByteSource& source, uint32_t form) {
    std::vector<RiffChunk> riffs;
    const uint64_t fileSize = source.size();
    uint64_t at = 0;
    // The walk stops at the first 12-byte header that is not "RIFF", so any bytes after the last
    // RIFF chunk are ignored.
    while (at + 12 <= fileSize) {
        uint8_t header[12];
        source.readAt(at, header, 12);
        if (GetLE32(header) != MakeFourCC("RIFF"))
            break;
        RiffChunk chunk;
        chunk.id = MakeFourCC("RIFF");
        chunk.size = GetLE32(header + 4);
        chunk.headerOffset = at;
        chunk.dataOffset = at + 8;
        chunk.listType = GetLE32(header + 8);
        if (chunk.size < 4)
            throw RiffError("RIFF chunk without form");
        // Only the first chunk must carry the expected form; later ones may have any form.
        if (riffs.empty() && chunk.listType != form)
            throw RiffError("not a RIFF " + FourCCText(form) + " file");
        // Once a chunk is cut to the file, its end() lies at or one byte past the file size, so it
        // is the last chunk read.
        if (chunk.dataOffset + chunk.size > fileSize)
            chunk.size = uint32_t(fileSize - chunk.dataOffset);
        riffs.push_back(chunk);
        at = chunk.end();
    }
    if (riffs.empty())
        throw RiffError("not a RIFF file");
    return riffs;
}

FileSink::FileSink(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw RiffError("cannot create " + path + ": " + std::strerror(errno));
    buffer_.reserve(1 << 20);
}

FileSink::~FileSink() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FileSink::write(const void* data, size_t n) {
    if (fd_ < 0)
        throw RiffError("file is closed");
    const auto* p = static_cast<const uint8_t*>(data);
    // Flushing before a write that would not fit keeps the buffer within the 1 MiB it reserved. A
    // block at least that large then goes straight to the file at position_, which after the flush
    // is where the written data ends.
    if (buffer_.size() + n > buffer_.capacity())
        flush();
    if (n >= buffer_.capacity()) {
        uint64_t at = position_;
        while (n > 0) {
            const ssize_t put = pwrite(fd_, p, n, off_t(at));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw RiffError("cannot write " + path_ + ": " + std::strerror(errno));
            p += put;
            at += uint64_t(put);
            n -= size_t(put);
            position_ += uint64_t(put);
        }
        return;
    }
    buffer_.insert(buffer_.end(), p, p + n);
    position_ += n;
}

void FileSink::writeZeros(size_t n) {
    static const uint8_t zeros[4096] = {};
    while (n > 0) {
        const size_t part = n < sizeof zeros ? n : sizeof zeros;
        write(zeros, part);
        n -= part;
    }
}

void FileSink::flush() {
    if (fd_ < 0)
        throw RiffError("file is closed");
    // position_ counts the buffered bytes too, so the buffer belongs just before it.
    const uint64_t start = position_ - buffer_.size();
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t put = pwrite(fd_, buffer_.data() + done, buffer_.size() - done, off_t(start + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw RiffError("cannot write " + path_ + ": " + std::strerror(errno));
        done += size_t(put);
    }
    buffer_.clear();
}

void FileSink::patch(uint64_t offset, const void* data, size_t n) {
    // Flushing first sends out buffered bytes that may cover the patched range, so they cannot
    // overwrite the patch later.
    flush();
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t put = pwrite(fd_, p, n, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw RiffError("cannot write " + path_ + ": " + std::strerror(errno));
        p += put;
        offset += uint64_t(put);
        n -= size_t(put);
    }
}

void FileSink::patchLE32(uint64_t offset, uint32_t value) {
    uint8_t bytes[4];
    SetLE32(bytes, value);
    patch(offset, bytes, 4);
}

void FileSink::close() {
    if (fd_ < 0)
        return;
    flush();
    // fd_ is cleared before ::close, so the destructor never closes the descriptor a second time,
    // even when this close throws.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw RiffError("cannot close " + path_ + ": " + std::strerror(errno));
}

}  // namespace slidora::framecap

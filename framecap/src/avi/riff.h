#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace slidora::framecap {

// Malformed, truncated or unreadable RIFF data, or a failed write.
class RiffError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr uint32_t MakeFourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
std::string FourCCText(uint32_t code);

inline uint16_t GetLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t GetLE64(const uint8_t* p) {
    return GetLE32(p) | uint64_t(GetLE32(p + 4)) << 32;
}
void PutLE16(std::vector<uint8_t>& out, uint16_t v);
void PutLE32(std::vector<uint8_t>& out, uint32_t v);
void PutLE64(std::vector<uint8_t>& out, uint64_t v);
void SetLE32(uint8_t* p, uint32_t v);

// Random-access bytes a reader walks: a file or a block in memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly n bytes at offset; a short read throws RiffError.
    virtual void readAt(uint64_t offset, void* buffer, size_t n) const = 0;
};

class FileSource : public ByteSource {
  public:
    explicit FileSource(const std::string& path);  // throws RiffError when it cannot be opened
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    uint64_t size() const override { return size_; }
    void readAt(uint64_t offset, void* buffer, size_t n) const override;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

class MemorySource : public ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    void readAt(uint64_t offset, void* buffer, size_t n) const override;

  private:
    const uint8_t* data_;
    size_t size_;
};

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;  // data bytes, without the pad byte
    uint64_t headerOffset = 0;
    uint64_t dataOffset = 0;  // headerOffset + 8
    uint32_t listType = 0;    // form or list type for "RIFF" and "LIST", else 0
    uint64_t end() const { return dataOffset + size + (size & 1); }
};

// The chunks directly inside [begin, end). A chunk whose data reaches past end throws; a missing pad byte
// after the last chunk is accepted.
std::vector<RiffChunk> ReadChunks(const ByteSource& source, uint64_t begin, uint64_t end);

// The top-level RIFF chunks of a source (an OpenDML AVI holds several). A first chunk of another form
// than `form` throws. A last RIFF chunk that claims more bytes than the file holds is cut to the file.
std::vector<RiffChunk> ReadRiffChunks(const ByteSource& source, uint32_t form);

// Buffered sequential writer with in-place patching; every failure (a full disk included) throws RiffError.
class FileSink {
  public:
    explicit FileSink(const std::string& path);  // creates or truncates
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    uint64_t position() const { return position_; }
    void write(const void* data, size_t n);
    void writeZeros(size_t n);
    void patch(uint64_t offset, const void* data, size_t n);  // at an offset already written
    void patchLE32(uint64_t offset, uint32_t value);
    void flush();
    void close();  // flushes and closes; throws on failure

  private:
    int fd_ = -1;
    std::string path_;
    uint64_t position_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace slidora::framecap

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../avi/riff.h"
#include "wave_format.h"

namespace slidora::framecap {

// Reads a RIFF WAVE file: its format, the place of its sample data and ranges of it.
class WaveReader {
  public:
    explicit WaveReader(const std::string& path);             // throws RiffError
    explicit WaveReader(std::unique_ptr<ByteSource> source);  // throws RiffError

    const WaveFormat& format() const { return format_; }
    uint32_t dataSize() const { return dataSize_; }
    uint32_t sampleFrames() const { return sampleFrames_; }  // from "fact", else data size / block align
    // Exactly n bytes at data offset + position; a short read throws.
    void read(uint32_t position, void* buffer, size_t n) const;

  private:
    void parse();
    std::unique_ptr<ByteSource> source_;
    WaveFormat format_;
    uint64_t dataOffset_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t sampleFrames_ = 0;
};

// Writes a RIFF WAVE file; sizes are fixed by close(). A format other than PCM gets a "fact" chunk.
class WaveWriter {
  public:
    WaveWriter(const std::string& path, const WaveFormat& format, uint32_t factSampleFrames = 0);
    ~WaveWriter();  // closes when close() was not called, errors ignored (the file is then unfinished)
    void write(const void* data, size_t n);
    void close();
    uint64_t dataBytes() const { return dataBytes_; }

  private:
    FileSink sink_;
    uint64_t dataSizeAt_ = 0;
    uint64_t dataBytes_ = 0;
    bool closed_ = false;
};

}  // namespace slidora::framecap

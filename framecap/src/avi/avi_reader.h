#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi_format.h"
#include "riff.h"

namespace slidora::framecap {

// Reads AVI files (with OpenDML "AVIX" chunks) as streams of samples. Truncated or corrupt files throw
// RiffError from the constructor or from the read that meets the damage.
class AviReader {
  public:
    explicit AviReader(const std::string& path);
    explicit AviReader(std::unique_ptr<ByteSource> source);

    int streamCount() const { return int(streams_.size()); }
    int findStream(uint32_t type) const;  // the first stream of that type, or -1
    const AviStreamHeader& header(int stream) const { return at(stream).header; }
    const std::vector<uint8_t>& format(int stream) const { return at(stream).format; }

    // Chunks of the stream (frames for video; empty chunks are skipped slots).
    uint32_t chunkCount(int stream) const { return uint32_t(at(stream).chunks.size()); }
    uint32_t chunkSize(int stream, uint32_t i) const { return at(stream).chunks.at(i).size; }
    bool isKeyFrame(int stream, uint32_t i) const { return at(stream).chunks.at(i).key; }
    void readChunk(int stream, uint32_t i, std::vector<uint8_t>& out) const;

    // Byte-counted streams (audio): total blocks, and up to `count` blocks from block `position`.
    uint64_t blockCount(int stream) const;
    void readBlocks(int stream, uint64_t position, uint32_t count, std::vector<uint8_t>& out) const;

    // Video frames at which the palette changes, and the format in force at a frame.
    std::vector<uint32_t> formatChanges(int stream) const;
    std::vector<uint8_t> formatAt(int stream, uint32_t frame) const;

  private:
    struct Chunk {
        uint64_t offset;  // of the data
        uint32_t size;
        bool key;
        uint64_t firstBlock;  // byte-counted streams
    };
    struct PaletteChange {
        uint32_t frame;
        uint64_t offset;
        uint32_t size;
    };
    struct Stream {
        AviStreamHeader header;
        std::vector<uint8_t> format;
        std::vector<Chunk> chunks;
        std::vector<PaletteChange> palettes;
    };
    const Stream& at(int stream) const;
    void parse();
    void walkMovi(uint64_t begin, uint64_t end, int depth);

    std::unique_ptr<ByteSource> source_;
    std::vector<Stream> streams_;
    std::vector<std::pair<uint64_t, bool>> keyByOffset_;  // data offset -> key flag, from the indexes
};

}  // namespace slidora::framecap

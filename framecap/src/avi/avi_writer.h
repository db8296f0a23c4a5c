#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avi_format.h"
#include "riff.h"

namespace slidora::framecap {

// Writes an AVI file: samples at explicit positions, with empty samples for skipped video slots, an
// "idx1" index for readers of the first RIFF chunk, and OpenDML ("AVIX" chunks, standard and super indexes)
// so that files beyond 1 GB stay valid. Every failure, a full disk included, throws RiffError.
class AviWriter {
  public:
    static constexpr uint64_t kRiffLimit = 1ull << 30;

    explicit AviWriter(const std::string& path, uint64_t riffLimit = kRiffLimit);
    ~AviWriter();  // without close() the file stays unfinished
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Before the first sample. Returns the stream number.
    int addStream(const AviStreamHeader& header, const std::vector<uint8_t>& format);

    // Video (sample size 0): one frame at `position`, slots before it that were never written become empty
    // samples. Byte-counted streams (audio): `position` in blocks, equal to the blocks written so far.
    void writeSample(int stream, uint32_t position, const void* data, size_t size, bool keyFrame);
    // A new palette for an 8-bit video stream from `position` on (a palette-change chunk).
    void setFormat(int stream, uint32_t position, const std::vector<uint8_t>& format);

    uint32_t length(int stream) const { return streams_.at(size_t(stream)).length; }
    void close();

  private:
    struct IndexEntry {
        uint64_t dataOffset;
        uint32_t size;
        bool key;
    };
    struct SuperEntry {
        uint64_t offset;
        uint32_t size;
        uint32_t duration;
    };
    struct Stream {
        AviStreamHeader header;
        std::vector<uint8_t> format;
        uint64_t strhAt = 0, indxAt = 0;
        uint32_t length = 0;  // frames, or blocks for byte-counted streams
        uint32_t firstRiffLength = 0;
        uint32_t segmentDuration = 0;
        uint32_t maxChunk = 0;
        std::vector<IndexEntry> segment;
        std::vector<SuperEntry> super;
        uint32_t dataId = 0, paletteId = 0, indexId = 0;
    };
    struct Idx1Entry {
        uint32_t id, flags, offset, size;
    };

    void begin();
    // The stream a sample or palette goes to, once the file is begun; throws for a closed file or a bad
    // stream number.
    Stream& writableStream(int stream);
    void writeChunk(int stream, uint32_t id, const void* data, size_t size, bool key, bool timed);
    void startSegment();
    void finishSegment();

    FileSink sink_;
    uint64_t riffLimit_;
    std::vector<Stream> streams_;
    std::vector<Idx1Entry> idx1_;
    bool begun_ = false, closed_ = false;
    bool firstRiff_ = true;
    uint64_t riffAt_ = 0, moviAt_ = 0, avihAt_ = 0, dmlhAt_ = 0;
};

}  // namespace slidora::framecap

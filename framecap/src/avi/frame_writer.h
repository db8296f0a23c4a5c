#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avi_writer.h"
#include "video_compressor.h"

namespace slidora::framecap {

// The video side of a capture file: frames are copied into a bounded queue on the grabbing thread and
// compressed and written on a thread of its own, so grabbing and compressing use two cores. Positions
// are fixed when a frame is queued. A failure on the writing thread is kept and thrown by the next call.
class FrameWriter {
  public:
    // frameFormat: the grabbed frames' header (40 bytes) with colour table. Throws CodecError or RiffError.
    FrameWriter(const std::string& path, const CompressorSettings& settings, const AviStreamHeader& header,
                const std::vector<uint8_t>& frameFormat, size_t queueDepth = 4,
                uint64_t riffLimit = AviWriter::kRiffLimit);
    ~FrameWriter();  // abandons: the file stays unfinished
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Waits at most 10 s for room in the queue; then, or after a failure, throws RiffError. topDown: the
    // rows come top to bottom and are stored bottom-up.
    void write(uint32_t position, const void* bits, size_t bytes, bool topDown = false);
    void setFormat(uint32_t position, const std::vector<uint8_t>& frameFormat);
    // Compresses what is queued, drains the compressor and finishes the file. Throws on any failure.
    void close();
    uint64_t samplesWritten() const;  // non-empty samples in the file so far

  private:
    struct Item {
        bool format = false;
        uint32_t position = 0;
        std::vector<uint8_t> data;
    };
    void run();
    void writeOut(std::vector<CompressedSample>& samples);
    void stopThread();

    std::unique_ptr<VideoCompressor> compressor_;
    std::unique_ptr<AviWriter> writer_;
    CompressorSettings settings_;
    std::vector<uint8_t> colorTable_;  // of the frames being compressed (writing thread only)
    std::deque<uint32_t> positions_;   // of frames handed to the compressor, awaiting their sample

    mutable std::mutex mutex_;  // protects queue_, spare_, quit_, idle_, failure_, written_
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<std::vector<uint8_t>> spare_;  // frame buffers for reuse
    size_t depth_;
    bool quit_ = false;
    bool idle_ = true;
    std::string failure_;
    uint64_t written_ = 0;
    std::thread thread_;
};

}  // namespace slidora::framecap

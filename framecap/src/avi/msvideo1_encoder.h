#pragma once

#include <cstdint>
#include <vector>

#include "video_compressor.h"

namespace slidora::framecap {

// A fast MS Video 1 (16-bit) encoder for screen content: 4x4 blocks that did not change since the last
// frame are skipped, flat blocks are filled, others get two colours, and eight colours (two per quarter)
// only where two leave a visible error. Width and height are used in whole blocks, as decoders do.
class MsVideo1Encoder : public VideoCompressor {
  public:
    explicit MsVideo1Encoder(const CompressorSettings& settings);
    const std::vector<uint8_t>& format() const override { return format_; }
    void compress(const RawFrame& frame, std::vector<CompressedSample>& out) override;
    void finish(std::vector<CompressedSample>&) override {}

    // One frame already in X1R5G5B5, bottom-up, width x height pixels without padding.
    void encode555(const uint16_t* pixels, bool key, std::vector<uint8_t>& out);

  private:
    void encodeBlock(const uint16_t* p, std::vector<uint8_t>& out) const;
    void toRgb555(const RawFrame& frame);

    std::vector<uint8_t> format_;
    int32_t width_, height_;
    int32_t keyFrameRate_;
    uint32_t threshold_;  // squared 5-bit error a block may keep
    uint64_t frameNumber_ = 0;
    std::vector<uint16_t> current_, previous_;
    bool havePrevious_ = false;
};

}  // namespace slidora::framecap

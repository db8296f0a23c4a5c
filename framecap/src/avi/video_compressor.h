#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace slidora::framecap {

// The chosen codec cannot be had or cannot compress the frame format (error 19).
class CodecError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A grabbed frame: bottom-up rows padded to 4 bytes; 32-bit BGRX, 16-bit X1R5G5B5 or 8-bit indexed.
struct RawFrame {
    const uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 32;
    const uint8_t* colorTable = nullptr;  // 8-bit: RGBQUAD entries
    uint32_t colors = 0;
};
inline size_t DibStride(int32_t width, int32_t bitCount) {
    return size_t((bitCount * width + 31) / 32) * 4;
}

struct CompressedSample {
    std::vector<uint8_t> data;
    bool key = false;
};

struct CompressorSettings {
    uint32_t codec = 0;    // FourCC
    int32_t quality = -1;  // -1 codec default, else 0..10000
    int32_t keyFrameRate = 80;
    int32_t dataRate = 0;  // kilobytes per second, 0 none
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 32;
    uint32_t rateNum = 5;  // frames per second as a fraction
    uint32_t rateDen = 1;
};

// Compresses frames for one video stream. Samples come out in frame order, possibly later than their
// frame (encoder delay); finish() drains the rest.
class VideoCompressor {
  public:
    virtual ~VideoCompressor() = default;
    // The stream format: the frame header of the compressed frames (with colour table or codec data).
    virtual const std::vector<uint8_t>& format() const = 0;
    virtual void compress(const RawFrame& frame, std::vector<CompressedSample>& out) = 0;
    virtual void finish(std::vector<CompressedSample>& out) = 0;
    // True when a palette change must go into the file as a palette-change chunk (paletted output).
    virtual bool keepsPalette() const { return false; }
};

// By FourCC: "MSVC"/"CRAM" our own MS Video 1, "DIB " uncompressed, "ZMBV", "MJPG", "FFV1", and "qvsc"
// (lossless H.264 RGB) through libavcodec. Throws CodecError for an unknown code or an unusable format.
std::unique_ptr<VideoCompressor> MakeVideoCompressor(const CompressorSettings& settings);

}  // namespace slidora::framecap

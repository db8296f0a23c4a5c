#pragma once

// A frame as a packed device-independent bitmap: header, colour table, then bottom-up pixels with rows
// padded to 4 bytes. The frame formats: 32-bit BGRX, 16-bit X1R5G5B5, 8-bit indexed with 256 colours.

#include <cstdint>
#include <vector>

#include "framecap.h"
#include "output_hooks.h"

namespace slidora::framecap {

// How the X server lays out a pixel of the screen (ZPixmap, least significant byte first).
enum class ScreenPixels {
    Bgrx32,    // depth 24 or 32, masks ff0000/ff00/ff
    Rgb565,    // depth 16
    Rgb555,    // depth 15
    Indexed8,  // depth 8 PseudoColor
};

uint32_t DibStride(int32_t width, int32_t bitCount);
int32_t FrameBitCount(ScreenPixels pixels);

class Frame {
  public:
    Frame() = default;
    // colours: the 256-entry table for 8-bit frames (ignored otherwise).
    Frame(int32_t width, int32_t height, int32_t bitCount, const std::vector<GrabRgbQuad>& colours = {});

    GrabBitmapInfo* info() { return reinterpret_cast<GrabBitmapInfo*>(block_.data()); }
    const GrabBitmapInfo* info() const { return reinterpret_cast<const GrabBitmapInfo*>(block_.data()); }
    uint32_t infoSize() const { return infoSize_; }
    uint8_t* bits() { return block_.data() + infoSize_; }
    const uint8_t* bits() const { return block_.data() + infoSize_; }
    uint32_t imageSize() const { return uint32_t(block_.size()) - infoSize_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bitCount() const { return bitCount_; }
    uint32_t stride() const { return stride_; }
    bool empty() const { return block_.empty(); }
    FrameFormat format() const;
    const GrabRgbQuad* colours() const { return info()->bmiColors; }

    // Stores screen rows (top-down, source stride in bytes) into the frame at (x, y) from the top-left.
    void store(const uint8_t* src, uint32_t srcStride, ScreenPixels pixels, int32_t x, int32_t y, int32_t w,
               int32_t h);
    // Copies the pixels of a frame of the same format.
    void copyPixelsFrom(const Frame& other);
    // Alpha-blends a premultiplied ARGB image with its top-left at (x, y); parts outside are cut off.
    // topDownRows: blend into these rows (the frame's size and format, top-down) instead of the frame's.
    void blend(const uint32_t* argb, int32_t w, int32_t h, int32_t x, int32_t y,
               uint8_t* topDownRows = nullptr);

  private:
    uint8_t* row(int32_t y) { return bits() + size_t(height_ - 1 - y) * stride_; }
    uint8_t nearestColour(uint8_t r, uint8_t g, uint8_t b) const;

    std::vector<uint8_t> block_;
    uint32_t infoSize_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitCount_ = 0;
    uint32_t stride_ = 0;
};

}  // namespace slidora::framecap

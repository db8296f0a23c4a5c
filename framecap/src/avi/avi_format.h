#pragma once

#include <cstdint>
#include <vector>

#include "riff.h"

namespace slidora::framecap {

constexpr uint32_t kStreamVideo = MakeFourCC("vids");
constexpr uint32_t kStreamAudio = MakeFourCC("auds");
constexpr uint32_t kStreamFlagPaletteChanges = 0x10000;
constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint32_t kIndexNoTime = 0x100;

// The stream header ("strh", 56 bytes) of an AVI stream.
struct AviStreamHeader {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 1;
    uint32_t rate = 1;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t suggestedBufferSize = 0;
    int32_t quality = 0;
    uint32_t sampleSize = 0;
    int16_t frame[4] = {0, 0, 0, 0};  // left, top, right, bottom

    std::vector<uint8_t> toBytes() const;
    static AviStreamHeader FromBytes(const uint8_t* data, size_t size);  // throws RiffError when short
};

// The frame header of a video format (BITMAPINFOHEADER, 40 bytes) followed by its colour table.
struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t colorsUsed = 0;
    static BitmapHeader FromBytes(const std::vector<uint8_t>& format);  // throws RiffError when short
};
std::vector<uint8_t> MakeBitmapFormat(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                                      uint32_t imageSize, const std::vector<uint8_t>& colorTable = {});
// Palette entries count of a video format's colour table (0 without one).
uint32_t ColorTableEntries(const std::vector<uint8_t>& format);

}  // namespace slidora::framecap

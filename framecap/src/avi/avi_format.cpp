/*
 * Converts AVI stream headers and video formats between structs and their little-endian byte
 * layouts. AviStreamHeader writes its fields in file order to 56 bytes and reads them back.
 * BitmapHeader picks selected fields out of a 40-byte BITMAPINFOHEADER. MakeBitmapFormat and
 * ColorTableEntries build and measure a video format whose colour table follows that header.
 */
#include "avi_format.h"

namespace slidora::framecap {

std::vector<uint8_t> AviStreamHeader::toBytes() const {
    std::vector<uint8_t> b;
    PutLE32(b, type);
    PutLE32(b, handler);
    PutLE32(b, flags);
    PutLE16(b, priority);
    PutLE16(b, language);
    PutLE32(b, initialFrames);
    PutLE32(b, scale);
    PutLE32(b, rate);
    PutLE32(b, start);
    PutLE32(b, length);
    PutLE32(b, suggestedBufferSize);
    PutLE32(b, uint32_t(quality));
    PutLE32(b, sampleSize);
    for (int16_t v : frame)
        PutLE16(b, uint16_t(v));
    return b;
}

AviStreamHeader AviStreamHeader::FromBytes(const uint8_t* p, size_t size) {
    if (size < 48)
        throw RiffError("stream header too short");
    AviStreamHeader h;
    h.type = GetLE32(p);
    h.handler = GetLE32(p + 4);
    h.flags = GetLE32(p + 8);
    h.priority = GetLE16(p + 12);
    h.language = GetLE16(p + 14);
    h.initialFrames = GetLE32(p + 16);
    h.scale = GetLE32(p + 20);
    h.rate = GetLE32(p + 24);
    h.start = GetLE32(p + 28);
    h.length = GetLE32(p + 32);
    h.suggestedBufferSize = GetLE32(p + 36);
    h.quality = int32_t(GetLE32(p + 40));
    h.sampleSize = GetLE32(p + 44);
    // A 48-byte header carries no frame rectangle, which then stays all zeros.
    if (size >= 56)
        for (int i = 0; i < 4; ++i)
            h.frame[i] = int16_t(GetLE16(p + 48 + 2 * i));
    return h;
}

BitmapHeader BitmapHeader::FromBytes(const std::vector<uint8_t>& f) {
    if (f.size() < 40)
        throw RiffError("video format too short");
    BitmapHeader h;
    h.width = int32_t(GetLE32(&f[4]));
    h.height = int32_t(GetLE32(&f[8]));
    h.bitCount = GetLE16(&f[14]);
    h.compression = GetLE32(&f[16]);
    h.imageSize = GetLE32(&f[20]);
    h.colorsUsed = GetLE32(&f[32]);
    return h;
}

std::vector<uint8_t> MakeBitmapFormat(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                                      uint32_t imageSize, const std::vector<uint8_t>& colorTable) {
    std::vector<uint8_t> b;
    PutLE32(b, 40);
    PutLE32(b, uint32_t(width));
    PutLE32(b, uint32_t(height));
    // Planes is 1. The two zeros after imageSize are the pixels-per-metre fields. Colours used
    // counts 4-byte table entries, so 1024 table bytes give 256.
    PutLE16(b, 1);
    PutLE16(b, bitCount);
    PutLE32(b, compression);
    PutLE32(b, imageSize);
    PutLE32(b, 0);
    PutLE32(b, 0);
    PutLE32(b, uint32_t(colorTable.size() / 4));
    PutLE32(b, 0);
    b.insert(b.end(), colorTable.begin(), colorTable.end());
    return b;
}

uint32_t ColorTableEntries(const std::vector<uint8_t>& format) {
    // Only bytes past the 40-byte header count. A 1064-byte format has (1064 - 40) / 4 = 256
    // entries, and a remainder under 4 bytes is dropped.
    if (format.size() <= 40)
        return 0;
    return uint32_t((format.size() - 40) / 4);
}

}  // namespace slidora::framecap

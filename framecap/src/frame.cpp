/*
 * Builds frames held as one packed bitmap block (header, colour table, then bottom-up rows) and
 * moves pixels into them. The constructor sizes the block and writes the header. store copies
 * top-down screen rows into the bottom-up rows. copyPixelsFrom duplicates another frame's pixels,
 * and blend mixes a premultiplied ARGB image over the rows. Copies of at least kStreamingBytes use
 * streaming stores and then one store fence before returning.
 */
#include "frame.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slidora::framecap {

namespace {

// Whole-screen frames are bigger than the caches hold between two frames. Writing them around the caches
// saves reading each destination line in first and leaves the cache to the grab's own lines: at 1080p30
// about a tenth less processor time for mode 0 (the X server's included) and a sixth less for mode 1.
constexpr size_t kStreamingBytes = size_t(2) << 20;

// Copies single bytes with memcpy until d reaches a 16-byte boundary, then moves 64 bytes per pass
// as unaligned loads and aligned streaming stores, and copies the remaining tail (under 64 bytes)
// with memcpy. For d ending in 0x9, head is (16 - 9) % 16 = 7. The outer % 16 makes head 0 for an
// already aligned d, and min keeps short copies inside n.
void CopyStreaming(uint8_t* d, const uint8_t* s, size_t n) {
#if defined(__SSE2__)
    const size_t head = std::min(n, (16 - reinterpret_cast<uintptr_t>(d) % 16) % 16);
    std::memcpy(d, s, head);
    size_t i = head;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    std::memcpy(d + i, s + i, n - i);
#else
    std::memcpy(d, s, n);
#endif
}

// Streamed stores are weakly ordered: they must be visible before the frame goes to another thread.
void EndStreaming() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace

uint32_t DibStride(int32_t width, int32_t bitCount) {
    // Rounds the row's bits up to a multiple of 32 and then turns them into bytes. Width 3 at 16
    // bits is 48 bits, so (48 + 31) / 32 = 2 words, which is 8 bytes.
    return ((uint32_t(width) * bitCount + 31) / 32) * 4;
}

int32_t FrameBitCount(ScreenPixels pixels) {
    switch (pixels) {
        case ScreenPixels::Bgrx32:
            return 32;
        case ScreenPixels::Rgb565:
        case ScreenPixels::Rgb555:
            return 16;
        case ScreenPixels::Indexed8:
            return 8;
    }
    // Reached only for a value outside the enumerators.
    return 32;
}

Frame::Frame(int32_t width, int32_t height, int32_t bitCount, const std::vector<GrabRgbQuad>& colours)
    : width_(width), height_(height), bitCount_(bitCount), stride_(DibStride(width, bitCount)) {
    // Only depths of 8 bits or fewer get a table, with 2^bitCount entries. At 8 bits that is 256
    // entries, so infoSize_ is 40 + 1024 = 1064.
    const uint32_t tableEntries = bitCount <= 8 ? 1u << bitCount : 0;
    infoSize_ = 40 + 4 * tableEntries;
    // Zero-filled, so table entries beyond colours.size() stay black and every pixel starts at
    // zero.
    block_.assign(infoSize_ + size_t(stride_) * height, 0);
    GrabBitmapInfoHeader& h = info()->bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    // A positive height marks the rows as bottom-up, which row() undoes by mapping top-based y to
    // height_ - 1 - y.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bitCount);
    h.biCompression = 0;
    h.biSizeImage = stride_ * uint32_t(height);
    h.biClrUsed = tableEntries;
    h.biClrImportant = 0;
    for (uint32_t i = 0; i < tableEntries && i < colours.size(); ++i)
        info()->bmiColors[i] = colours[i];
}

FrameFormat Frame::format() const {
    FrameFormat f;
    f.info = info();
    f.infoSize = infoSize_;
    f.width = width_;
    f.height = height_;
    f.bitCount = bitCount_;
    f.imageSize = imageSize();
    return f;
}

void Frame::store(const uint8_t* src, uint32_t srcStride, ScreenPixels pixels, int32_t x, int32_t y,
                  int32_t w, int32_t h) {
    const int32_t bytesPerPixel = bitCount_ / 8;
    // Decided once for the whole rectangle rather than per row. For example, 1920 x 1080 at 4
    // bytes per pixel is about 8.3 MB, which is well above 2 MiB.
    const bool streaming = size_t(w) * bytesPerPixel * h >= kStreamingBytes;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* s = src + size_t(r) * srcStride;
        uint8_t* d = row(y + r) + size_t(x) * bytesPerPixel;
        // The 5-6-5 conversion writes with ordinary stores, so it never streams.
        if (pixels == ScreenPixels::Rgb565) {
            // 5-6-5 to 5-5-5: the green's lowest bit is dropped.
            const auto* s16 = reinterpret_cast<const uint16_t*>(s);
            auto* d16 = reinterpret_cast<uint16_t*>(d);
            for (int32_t c = 0; c < w; ++c)
                d16[c] = uint16_t(((s16[c] >> 1) & 0x7FE0) | (s16[c] & 0x1F));
        } else if (streaming) {
            CopyStreaming(d, s, size_t(w) * bytesPerPixel);
        } else {
            std::memcpy(d, s, size_t(w) * bytesPerPixel);
        }
    }
    // One fence after all rows covers every streamed row.
    if (streaming)
        EndStreaming();
}

void Frame::copyPixelsFrom(const Frame& other) {
    // The smaller image size bounds the copy, so neither block is overrun when the formats differ.
    const size_t n = std::min(imageSize(), other.imageSize());
    if (n >= kStreamingBytes) {
        CopyStreaming(bits(), other.bits(), n);
        EndStreaming();
    } else {
        std::memcpy(bits(), other.bits(), n);
    }
}

// Searches all 256 table entries by squared RGB distance. The strict < keeps the lowest index on a
// tie. This assumes an 8-bit frame whose table has 256 entries.
uint8_t Frame::nearestColour(uint8_t r, uint8_t g, uint8_t b) const {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const GrabRgbQuad& q = colours()[i];
        const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return uint8_t(best);
}

void Frame::blend(const uint32_t* argb, int32_t w, int32_t h, int32_t x, int32_t y, uint8_t* topDownRows) {
    for (int32_t r = 0; r < h; ++r) {
        const int32_t fy = y + r;
        if (fy < 0 || fy >= height_)
            continue;
        // Caller rows are already top-down, so fy indexes them directly.
        uint8_t* d = topDownRows ? topDownRows + size_t(fy) * stride_ : row(fy);
        for (int32_t c = 0; c < w; ++c) {
            const int32_t fx = x + c;
            if (fx < 0 || fx >= width_)
                continue;
            const uint32_t p = argb[size_t(r) * w + c];
            const uint32_t a = p >> 24;
            // Fully transparent pixels leave the destination unchanged.
            if (a == 0)
                continue;
            const uint32_t sr = (p >> 16) & 0xFF, sg = (p >> 8) & 0xFF, sb = p & 0xFF;
            auto mix = [a](uint32_t src, uint32_t dst) {
                // Premultiplied over: the source plus the destination scaled by 255 - a, rounded
                // to nearest. With a = 128, src = 100 and dst = 200, (25400 + 127) / 255 = 100,
                // giving 200.
                return uint8_t(src + (dst * (255 - a) + 127) / 255);
            };
            if (bitCount_ == 32) {
                uint8_t* px = d + size_t(fx) * 4;
                px[0] = mix(sb, px[0]);
                px[1] = mix(sg, px[1]);
                px[2] = mix(sr, px[2]);
            } else if (bitCount_ == 16) {
                auto* px = reinterpret_cast<uint16_t*>(d) + fx;
                // Widens each 5-bit field to 8 bits (31 becomes 255, 16 becomes 131), and the >> 3
                // below narrows the blended value back.
                const uint32_t dr = ((*px >> 10) & 0x1F) * 255 / 31, dg = ((*px >> 5) & 0x1F) * 255 / 31,
                               db = (*px & 0x1F) * 255 / 31;
                *px = uint16_t((mix(sr, dr) >> 3) << 10 | (mix(sg, dg) >> 3) << 5 | (mix(sb, db) >> 3));
            } else {
                uint8_t* px = d + fx;
                // Blends against the palette colour of the current index, then stores the index
                // nearest to the result.
                const GrabRgbQuad& q = colours()[*px];
                *px = nearestColour(mix(sr, q.rgbRed), mix(sg, q.rgbGreen), mix(sb, q.rgbBlue));
            }
        }
    }
}

}  // namespace slidora::framecap

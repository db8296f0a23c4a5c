/*
 * Encodes frames as MS Video 1 data in 16-bit colour. Each frame is first turned into RGB555 in
 * current_ and then cut into 4x4 blocks. Outside key frames, a block equal to the same block of
 * the previous frame is counted as skipped. Any other block becomes a single fill colour, two
 * colours with a 16-bit mask, or eight colours with two per quarter, chosen by comparing squared
 * error with threshold_. current_ and previous_ swap after each frame, so the next frame is
 * compared with this one.
 */
#include "msvideo1_encoder.h"

#include <cstring>

#include "avi_format.h"

namespace slidora::framecap {

namespace {

struct Rgb {
    int r, g, b;
};
inline Rgb Split(uint16_t c) {
    // Splits a 555 colour into its three 5-bit channels, red highest.
    return {(c >> 10) & 31, (c >> 5) & 31, c & 31};
}
inline uint16_t Join(const Rgb& c) {
    return uint16_t(c.r << 10 | c.g << 5 | c.b);
}
// The squared distance in 5-bit channel steps.
inline int Distance(const Rgb& a, const Rgb& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Splits n pixels into two groups around the pixel farthest from the first one, with the group means as
// colours. Bit i of the mask is set for pixels of colour `one`. Returns the squared error.
uint32_t TwoColours(const Rgb* px, int n, Rgb& one, Rgb& zero, uint32_t& mask) {
    // If every pixel matches the first one, far stays 0, so both seeds are the same and every
    // pixel joins `one`.
    int far = 0, farDist = -1;
    for (int i = 0; i < n; ++i) {
        const int d = Distance(px[0], px[i]);
        if (d > farDist)
            farDist = d, far = i;
    }
    const Rgb a = px[0], b = px[far];
    int sa[3] = {0, 0, 0}, sb[3] = {0, 0, 0}, na = 0, nb = 0;
    mask = 0;
    for (int i = 0; i < n; ++i) {
        // Ties go to `one`, and the first pixel always joins it, so na is never 0 below.
        if (Distance(px[i], a) <= Distance(px[i], b)) {
            mask |= 1u << i;
            sa[0] += px[i].r, sa[1] += px[i].g, sa[2] += px[i].b, ++na;
        } else {
            sb[0] += px[i].r, sb[1] += px[i].g, sb[2] += px[i].b, ++nb;
        }
    }
    one = {(sa[0] + na / 2) / na, (sa[1] + na / 2) / na, (sa[2] + na / 2) / na};
    // With no pixel in the second group, `zero` repeats `one`.
    zero = nb ? Rgb{(sb[0] + nb / 2) / nb, (sb[1] + nb / 2) / nb, (sb[2] + nb / 2) / nb} : one;
    uint32_t error = 0;
    for (int i = 0; i < n; ++i)
        error += uint32_t(Distance(px[i], (mask >> i) & 1 ? one : zero));
    return error;
}

// Writes the value low byte first.
inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace

MsVideo1Encoder::MsVideo1Encoder(const CompressorSettings& s)
    : width_(s.width), height_(s.height), keyFrameRate_(s.keyFrameRate) {
    if (s.width < 4 || s.height < 4)
        throw CodecError("MS Video 1 needs frames of at least 4x4 pixels");
    if (s.bitCount != 8 && s.bitCount != 16 && s.bitCount != 32)
        throw CodecError("MS Video 1 cannot compress this frame format");
    // A negative quality means 7500. For example, 7500 gives (10000 - 7500) * 16 / 250 = 160, and
    // 10000 gives a threshold of 0.
    const int32_t quality = s.quality < 0 ? 7500 : s.quality;
    threshold_ = uint32_t(10000 - quality) * 16 / 250;
    const uint32_t fourcc = s.codec == MakeFourCC("MSVC") ? MakeFourCC("MSVC") : MakeFourCC("CRAM");
    // The output is always 16-bit, at 2 bytes per pixel, under the chosen four-character code.
    format_ = MakeBitmapFormat(width_, height_, 16, fourcc, uint32_t(width_ * height_ * 2));
    current_.resize(size_t(width_) * size_t(height_));
    previous_.resize(current_.size());
}

void MsVideo1Encoder::toRgb555(const RawFrame& f) {
    const size_t stride = DibStride(f.width, f.bitCount);
    uint16_t palette[256] = {};
    // Colour-table entries are blue, green, red, then a spare byte; each channel keeps its top 5
    // bits. Entries past f.colors stay 0, which is black.
    if (f.bitCount == 8 && f.colorTable)
        for (uint32_t i = 0; i < f.colors && i < 256; ++i) {
            const uint8_t* q = f.colorTable + 4 * i;
            palette[i] = uint16_t((q[2] >> 3) << 10 | (q[1] >> 3) << 5 | q[0] >> 3);
        }
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* row = f.bits + stride * size_t(y);
        uint16_t* out = &current_[size_t(y) * size_t(width_)];
        // 32-bit pixels are blue, green, red, spare. 16-bit pixels are read as little-endian 555
        // with the top bit cleared.
        if (f.bitCount == 32) {
            for (int32_t x = 0; x < width_; ++x, row += 4)
                out[x] = uint16_t((row[2] >> 3) << 10 | (row[1] >> 3) << 5 | row[0] >> 3);
        } else if (f.bitCount == 16) {
            for (int32_t x = 0; x < width_; ++x)
                out[x] = uint16_t((row[2 * x] | row[2 * x + 1] << 8) & 0x7fff);
        } else {
            for (int32_t x = 0; x < width_; ++x)
                out[x] = palette[row[x]];
        }
    }
}

void MsVideo1Encoder::compress(const RawFrame& frame, std::vector<CompressedSample>& out) {
    if (frame.width != width_ || frame.height != height_)
        throw CodecError("frame size changed");
    toRgb555(frame);
    // A frame is key when there is no previous frame, or when its number is a multiple of
    // keyFrameRate; at 15 that is frames 0, 15, 30 and so on. With a rate of 0 or less, only the
    // first frame is key.
    const bool key = !havePrevious_ || (keyFrameRate_ > 0 && frameNumber_ % uint64_t(keyFrameRate_) == 0);
    CompressedSample sample;
    sample.key = key;
    encode555(current_.data(), key, sample.data);
    out.push_back(std::move(sample));
}

void MsVideo1Encoder::encode555(const uint16_t* pixels, bool key, std::vector<uint8_t>& out) {
    // Pixels from another buffer are copied in first, so the frame kept for comparison is always
    // current_.
    if (pixels != current_.data())
        std::memcpy(current_.data(), pixels, current_.size() * 2);
    key = key || !havePrevious_;
    out.clear();
    out.reserve(size_t(width_ / 4) * size_t(height_ / 4) * 6 + 16);
    uint32_t skip = 0;
    auto flushSkip = [&] {
        while (skip) {
            // A skip code holds up to 1023 blocks: the low byte is n & 0xff and the high byte is
            // 0x84 + (n >> 8). For example, 300 is written as 0x2C, 0x85, and longer runs are
            // split.
            const uint32_t n = skip < 1023 ? skip : 1023;
            out.push_back(uint8_t(n & 0xff));
            out.push_back(uint8_t(0x84 + (n >> 8)));
            skip -= n;
        }
    };
    const size_t w = size_t(width_);
    uint16_t block[16];
    // Block rows run from the bottom of the picture, as the rows of the frame do.
    for (int32_t by = 0; by < height_ / 4; ++by) {
        // Only whole blocks are coded; pixels past the last multiple of 4 in either direction are
        // never written.
        for (int32_t bx = 0; bx < width_ / 4; ++bx) {
            const size_t at = size_t(by) * 4 * w + size_t(bx) * 4;
            // In a key frame no block counts as unchanged, so every block is written.
            bool same = !key;
            for (int r = 0; r < 4; ++r) {
                std::memcpy(block + 4 * r, &current_[at + r * w], 8);
                if (same && std::memcmp(block + 4 * r, &previous_[at + r * w], 8) != 0)
                    same = false;
            }
            if (same) {
                ++skip;
                continue;
            }
            flushSkip();
            encodeBlock(block, out);
        }
    }
    flushSkip();
    // After the swap, previous_ holds this frame for the next comparison.
    current_.swap(previous_);
    havePrevious_ = true;
    ++frameNumber_;
}

void MsVideo1Encoder::encodeBlock(const uint16_t* p, std::vector<uint8_t>& out) const {
    Rgb px[16];
    bool flat = true;
    int sum[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        px[i] = Split(p[i]);
        flat = flat && p[i] == p[0];
        sum[0] += px[i].r, sum[1] += px[i].g, sum[2] += px[i].b;
    }
    uint16_t fill = p[0];
    bool useFill = flat;
    // Summed squared error from the mean is tested at four times its size. With threshold 160, a
    // block within 40 is written as its mean colour.
    if (!flat && threshold_ > 0) {
        const Rgb mean{(sum[0] + 8) / 16, (sum[1] + 8) / 16, (sum[2] + 8) / 16};
        uint32_t error = 0;
        for (const Rgb& c : px)
            error += uint32_t(Distance(c, mean));
        if (error * 4 <= threshold_)
            useFill = true, fill = Join(mean);
    }
    if (useFill) {
        // A fill word is the colour with the top bit set.
        const uint16_t word = uint16_t(fill | 0x8000);
        // High bytes 0x84..0x87 are skip codes: such a colour goes out as a two-colour block.
        if (((word >> 8) & 0xfc) != 0x84) {
            Put16(out, word);
            return;
        }
        // Mask 1 with the same colour twice draws the fill colour with a word whose high byte is
        // not a skip code.
        Put16(out, 1);
        Put16(out, fill);
        Put16(out, fill);
        return;
    }
    Rgb one, zero;
    uint32_t mask;
    const uint32_t error2 = TwoColours(px, 16, one, zero, mask);
    // Eight colours are tried only when two colours miss the threshold. They are used only if they
    // lower the error.
    if (error2 > threshold_) {
        // Quarters in the decoder's order: bottom-left, bottom-right, top-left, top-right.
        static constexpr int kQuarter[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
        Rgb colours[8];
        uint32_t flags = 0, error8 = 0;
        for (int q = 0; q < 4; ++q) {
            Rgb part[4];
            for (int i = 0; i < 4; ++i)
                part[i] = px[kQuarter[q][i]];
            uint32_t m;
            error8 += TwoColours(part, 4, colours[2 * q], colours[2 * q + 1], m);
            for (int i = 0; i < 4; ++i)
                if ((m >> i) & 1)
                    flags |= 1u << kQuarter[q][i];
        }
        if (error8 < error2) {
            // The top-right pixel's flag must be 0 (a set top bit would read as another block kind).
            if (flags & 0x8000) {
                // Swapping quarter 3's two colours and inverting its four flags draws the same
                // pixels with the top flag clear.
                std::swap(colours[6], colours[7]);
                flags ^= (1u << 10) | (1u << 11) | (1u << 14) | (1u << 15);
            }
            Put16(out, uint16_t(flags));
            // The top bit of the first colour is what marks the block as eight-colour.
            Put16(out, uint16_t(Join(colours[0]) | 0x8000));
            for (int i = 1; i < 8; ++i)
                Put16(out, Join(colours[i]));
            return;
        }
    }
    // Swapping the colours and inverting the mask keeps the same picture with the top bit of the
    // mask clear.
    if (mask & 0x8000) {
        std::swap(one, zero);
        mask ^= 0xffff;
    }
    Put16(out, uint16_t(mask));
    Put16(out, Join(one));
    Put16(out, Join(zero));
}

}  // namespace slidora::framecap

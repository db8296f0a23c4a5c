// The frame formats and the strings of the interface.

#include <gtest/gtest.h>

#include <cstring>

#include "frame.h"
#include "properties.h"
#include "scoped_env.h"
#include "text.h"

namespace slidora::framecap {
namespace {

TEST(FrameFormat, HeadersOfTheThreeFormats) {
    struct Case {
        int32_t width, bits;
        uint32_t infoSize, stride;
    } cases[] = {{101, 32, 40, 404}, {101, 16, 40, 204}, {101, 8, 1064, 104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Frame f(c.width, 10, c.bits, std::vector<GrabRgbQuad>(256, GrabRgbQuad{1, 2, 3, 0}));
        EXPECT_EQ(f.infoSize(), c.infoSize);
        EXPECT_EQ(f.stride(), c.stride);
        EXPECT_EQ(f.info()->bmiHeader.biSizeImage, c.stride * 10);
        EXPECT_EQ(f.info()->bmiHeader.biCompression, 0u);
        EXPECT_EQ(f.info()->bmiHeader.biClrUsed, c.bits == 8 ? 256u : 0u);
        EXPECT_EQ(f.info()->bmiHeader.biHeight, 10);  // bottom-up
    }
}

TEST(FrameFormat, StoresRowsBottomUpAndConverts565) {
    // Two rows of two 5-6-5 pixels: pure red, pure green with its lowest bit set, blue, white.
    const uint16_t src[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    Frame f(2, 2, 16);
    f.store(reinterpret_cast<const uint8_t*>(src), 4, ScreenPixels::Rgb565, 0, 0, 2, 2);
    const auto* bottom = reinterpret_cast<const uint16_t*>(f.bits());
    const auto* top = reinterpret_cast<const uint16_t*>(f.bits() + f.stride());
    EXPECT_EQ(top[0], 0x7C00);
    EXPECT_EQ(top[1], 0x03E0);
    EXPECT_EQ(bottom[0], 0x001F);
    EXPECT_EQ(bottom[1], 0x7FFF);
}

TEST(FrameFormat, StoresAndCopiesLargeAreasExactlyWhateverTheirAlignment) {
    // Screen-sized stores take the streaming copy: odd widths and offsets give rows whose start and end
    // fall between its 16-byte blocks, and the pixels around the stored area must stay untouched.
    struct Case {
        int32_t frameWidth, frameHeight, bits, x, y, w, h;
    } cases[] = {{1920, 1080, 32, 0, 0, 1920, 1080},
                 {1283, 900, 32, 3, 5, 1277, 893},
                 {2049, 1100, 8, 1, 2, 2047, 1097},
                 {1601, 901, 16, 7, 0, 1593, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameWidth);
        const int32_t bytes = c.bits / 8;
        const uint32_t srcStride = uint32_t(c.w * bytes + 12);
        std::vector<uint8_t> src(size_t(srcStride) * c.h);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 7 + i / 4099);
        Frame f(c.frameWidth, c.frameHeight, c.bits, std::vector<GrabRgbQuad>(256, GrabRgbQuad{}));
        std::memset(f.bits(), 0xA5, f.imageSize());
        f.store(src.data(), srcStride,
                c.bits == 16  ? ScreenPixels::Rgb555
                : c.bits == 8 ? ScreenPixels::Indexed8
                              : ScreenPixels::Bgrx32,
                c.x, c.y, c.w, c.h);
        size_t wrong = 0;
        for (int32_t y = 0; y < c.frameHeight; ++y) {
            const uint8_t* row = f.bits() + size_t(c.frameHeight - 1 - y) * f.stride();
            for (int32_t b = 0; b < c.frameWidth * bytes; ++b) {
                const int32_t px = b / bytes;
                const bool inside = y >= c.y && y < c.y + c.h && px >= c.x && px < c.x + c.w;
                const uint8_t want =
                    inside ? src[size_t(y - c.y) * srcStride + size_t(b - c.x * bytes)] : uint8_t(0xA5);
                wrong += row[b] != want;
            }
        }
        EXPECT_EQ(wrong, 0u);
        // Mode 1 hands out a copy of its refreshed frame, made the same way.
        Frame copy(c.frameWidth, c.frameHeight, c.bits, std::vector<GrabRgbQuad>(256, GrabRgbQuad{}));
        copy.copyPixelsFrom(f);
        EXPECT_EQ(std::memcmp(copy.bits(), f.bits(), f.imageSize()), 0);
    }
}

TEST(FrameFormat, BlendsPremultipliedCursorAndClipsIt) {
    Frame f(4, 4, 32);
    std::memset(f.bits(), 0x40, f.imageSize());
    // Opaque white, half-transparent black (premultiplied), fully transparent.
    const uint32_t cursor[3] = {0xFFFFFFFF, 0x80000000, 0x00FFFFFF};
    f.blend(cursor, 3, 1, 2, 0);  // the third pixel falls off the right edge
    const uint8_t* top = f.bits() + 3 * f.stride();
    EXPECT_EQ(top[2 * 4 + 0], 0xFF);
    EXPECT_EQ(top[3 * 4 + 0], 0x20);
    EXPECT_EQ(top[1 * 4 + 0], 0x40);
}

TEST(InterfaceText, ConversionsAndLimits) {
    std::u16string stored;
    EXPECT_TRUE(Utf8ToStored("/tmp/d\xC3\xA9j\xC3\xA0 \xF0\x9F\x8E\xA5.avi", stored));
    EXPECT_EQ(stored, u"/tmp/déjà 🎥.avi");
    std::string back;
    EXPECT_TRUE(StoredToUtf8(stored, back));
    EXPECT_EQ(back, "/tmp/d\xC3\xA9j\xC3\xA0 \xF0\x9F\x8E\xA5.avi");

    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF"})
        EXPECT_FALSE(Utf8ToStored(bad, stored)) << bad;
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_FALSE(Utf16ToStored(lone, stored));

    EXPECT_TRUE(Utf8ToStored(std::string(259, 'a').c_str(), stored));
    EXPECT_FALSE(Utf8ToStored(std::string(260, 'a').c_str(), stored));
    // 200 two-byte characters fit as UTF-16 but not as UTF-8 within 260 bytes.
    std::u16string wide(200, u'é');
    EXPECT_TRUE(Utf16ToStored(wide.c_str(), stored));
    EXPECT_FALSE(StoredToUtf8(stored, back));
}

TEST(InterfaceText, TempFolderGetsItsSlash) {
    slidora::test::ScopedEnv tmpdir("TMPDIR", "/var/tmp");
    EXPECT_EQ(SystemTempFolder(), u"/var/tmp/");
    tmpdir.set("/var/tmp/");
    EXPECT_EQ(SystemTempFolder(), u"/var/tmp/");
    tmpdir.set(nullptr);
    EXPECT_EQ(SystemTempFolder(), u"/tmp/");
}

}  // namespace
}  // namespace slidora::framecap

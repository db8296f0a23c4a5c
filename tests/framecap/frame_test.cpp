// The frame formats and the strings of the interface.

#include <gtest/gtest.h>

#include <cstring>

#include "frame.h"
#include "properties.h"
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
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(SystemTempFolder(), u"/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(SystemTempFolder(), u"/var/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(SystemTempFolder(), u"/tmp/");
}

}  // namespace
}  // namespace slidora::framecap

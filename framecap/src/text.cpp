/*
 * Converts text between UTF-8, UTF-16 input and the stored UTF-16 form, rejecting malformed
 * sequences and unpaired surrogates. Each function builds its result in a local string and assigns
 * out only on success, so out keeps its old value on failure. Lengths are capped so the result
 * plus a terminator fits kMaxPath units, or bytes for the UTF-8 output.
 */
#include "text.h"

namespace slidora::framecap {

namespace {

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

bool Utf8ToStored(const char* text, std::u16string& out) {
    std::u16string result;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp = 0;
        int extra = 0;
        if (*p < 0x80) {
            cp = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            // A terminator where a continuation byte belongs fails this test, so a truncated
            // sequence never reads past the end of the string.
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the number of continuation bytes: C0 80 decodes to 0 with one extra
        // byte, below 0x80, and is rejected as overlong.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        // Code points past 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600, giving high
        // 0xD83D and low 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            result.push_back(char16_t(0xD800 + (cp >> 10)));
            result.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            result.push_back(char16_t(cp));
        }
        // At most kMaxPath - 1 units are kept, leaving room for the terminator.
        if (result.size() >= kMaxPath)
            return false;
    }
    out = std::move(result);
    return true;
}

bool Utf16ToStored(const char16_t* text, std::u16string& out) {
    std::u16string result;
    for (const char16_t* p = text; *p; ++p) {
        if (IsHigh(*p)) {
            // A terminator after a high surrogate fails IsLow, so the check never reads beyond the
            // string.
            if (!IsLow(p[1]))
                return false;
            // Pushes the high half and steps onto the low half, which the shared push below
            // appends.
            result.push_back(*p++);
        } else if (IsLow(*p)) {
            return false;
        }
        result.push_back(*p);
        if (result.size() >= kMaxPath)
            return false;
    }
    out = std::move(result);
    return true;
}

bool StoredToUtf8(const std::u16string& text, std::string& out) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (IsHigh(text[i])) {
            if (i + 1 >= text.size() || !IsLow(text[i + 1]))
                return false;
            // Rebuilds the code point: 0xD83D 0xDE00 gives 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsLow(text[i])) {
            return false;
        }
        if (cp < 0x80) {
            result.push_back(char(cp));
        } else if (cp < 0x800) {
            result.push_back(char(0xC0 | (cp >> 6)));
            result.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            result.push_back(char(0xE0 | (cp >> 12)));
            result.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            result.push_back(char(0xF0 | (cp >> 18)));
            result.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            result.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    // The limit is checked in bytes, once the whole text is encoded.
    if (result.size() >= kMaxPath)
        return false;
    out = std::move(result);
    return true;
}

}  // namespace slidora::framecap

#pragma once

// Conversions between the interface's string forms: UTF-8 (A forms) and UTF-16 (W forms and storage).

#include <string>

#include "framecap.h"

namespace slidora::framecap {

// Longest path in code units, the terminator included.
constexpr size_t kMaxPath = GRAB_MAX_PATH;

// false when the text is not valid UTF-8 or does not fit kMaxPath UTF-16 units with the terminator.
bool Utf8ToStored(const char* text, std::u16string& out);
// false when the text holds unpaired surrogates or does not fit kMaxPath units with the terminator.
bool Utf16ToStored(const char16_t* text, std::u16string& out);
// false when the stored text has unpaired surrogates or its UTF-8 form does not fit kMaxPath bytes.
bool StoredToUtf8(const std::u16string& text, std::string& out);

}  // namespace slidora::framecap

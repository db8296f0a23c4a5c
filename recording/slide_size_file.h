#pragma once

#include <optional>
#include <string>

#include "office_api.h"

namespace slidora {

// The slide size a .pptx or .odp file declares (in 1/100 mm), read from the file itself without an
// office: the private display can then start at the slides' proportions. Nothing (never an exception)
// for other formats, damaged or unusual files, and sizes that make no sense; the office's own answer
// after loading decides in the end.
std::optional<SlideSize> ReadSlideSize(const std::string& path);

}  // namespace slidora

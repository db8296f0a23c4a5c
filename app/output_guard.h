#pragma once

#include <string>

namespace slidora {

// Why the job may not write `output`, or "" when it may: never over the presentation (the same file,
// also through a link), never over a folder, and over an existing file only when `overwrite` is set.
// The file itself is replaced later through a temporary name in the same folder.
std::string OutputRefusal(const std::string& output, const std::string& presentation, bool overwrite);

}  // namespace slidora

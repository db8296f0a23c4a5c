#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace slidora::test {

TempFolder::TempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder like " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // remove_all deletes symbolic links themselves, never what they point to.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace slidora::test

/*
 * Returns the first regular file found among three candidates: the user's chm in workDir, the
 * guide in the chosen language, and the English guide.
 */
#include "help_file.h"

#include <filesystem>

namespace slidora {

std::string FindHelpFile(const std::string& workDir, const std::string& programFolder,
                         const std::string& languageCode) {
    const std::string guide = programFolder + "help/slidora";
    const std::string candidates[] = {
        workDir + "slidora.chm",
        languageCode.empty() ? std::string() : guide + "_" + languageCode + ".html",
        guide + ".html",
    };
    for (const std::string& file : candidates) {
        std::error_code error;
        // Empty candidates are skipped, and a filesystem error counts as absent instead of
        // throwing.
        if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
            return file;
        }
    }
    return {};
}

}  // namespace slidora

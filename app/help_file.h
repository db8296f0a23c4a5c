#pragma once

#include <string>

namespace slidora {

// The help Help, Content opens: "slidora.chm" in workDir when the user put one there, else the guide
// shipped in the program folder ("help/slidora_<code>.html", English "help/slidora.html") in the
// language in effect, else the English guide. Empty when there is none of them.
std::string FindHelpFile(const std::string& workDir, const std::string& programFolder,
                         const std::string& languageCode);

}  // namespace slidora

#pragma once

#include <QString>

namespace slidora {

// The catalogue context of every translated text of the program.
inline constexpr const char* kTranslationContext = "TmainForm";

// Translates one literal of the program through the catalogue the application installed. Stages call it
// for their own texts; which catalogue is installed is the program's business (see Translations).
QString Tr(const char* sourceText);

}  // namespace slidora

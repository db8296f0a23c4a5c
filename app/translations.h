#pragma once

#include <memory>
#include <string>

#include <QString>
#include <QStringList>

#include "job_text.h"

class QTranslator;

namespace slidora {

// The language an empty code selects: the first of the user's interface languages that has a
// catalogue ("fr", "sp" for Spanish, "de"), else "" (English).
std::string DefaultLanguageCode(const QStringList& uiLanguages);

// The translation layer: installs the catalogue of one language code ("", "fr", "sp", "de") on the
// application. Catalogues are "slidora_<code>.qm" in catalogueFolder. Selecting posts a language-change
// event to every widget, which retranslates itself.
class Translations {
  public:
    explicit Translations(std::string catalogueFolder);
    ~Translations();

    // Selects the language; "" selects the system's (LANGUAGE, LC_ALL, LANG). Returns false, keeping
    // English, when the catalogue is missing or unreadable.
    bool select(const std::string& code);

    // The code in effect after defaults are resolved ("" for English).
    const std::string& effectiveCode() const { return effective_; }

  private:
    std::string folder_;
    std::string effective_;
    std::unique_ptr<QTranslator> translator_;
};

}  // namespace slidora

/*
 * Picks a catalogue code from the system's interface languages and installs at most one
 * QTranslator for that code, removing the previous one first.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace slidora {

std::string DefaultLanguageCode(const QStringList& uiLanguages) {
    for (const QString& tag : uiLanguages) {
        // "fr-CA" and "fr_FR" both reduce to "fr".
        const QString language = tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (language == u"fr") {
            return "fr";
        }
        if (language == u"es") {
            return "sp";
        }
        if (language == u"de") {
            return "de";
        }
        // English or the C locale ends the search, so ["en-US", "fr-FR"] yields "" and not "fr".
        if (language == u"en" || language == u"c") {
            return "";
        }
    }
    return "";
}

Translations::Translations(std::string catalogueFolder) : folder_(std::move(catalogueFolder)) {}

Translations::~Translations() {
    if (translator_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::removeTranslator(translator_.get());
    }
}

bool Translations::select(const std::string& code) {
    const std::string wanted = code.empty() ? DefaultLanguageCode(QLocale::system().uiLanguages()) : code;
    // The old translator goes first, so a failed load leaves English with an empty effective code.
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    effective_.clear();
    if (wanted.empty()) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromStdString("slidora_" + wanted), QString::fromStdString(folder_))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    effective_ = wanted;
    return true;
}

}  // namespace slidora

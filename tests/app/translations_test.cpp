/*
 * Checks that the catalogues laid beside the program translate every literal the sources pass to
 * Tr, that Translations::select switches what Tr returns, and that DefaultLanguageCode picks a
 * code from the user's language list. The sources are scanned at run time, so a new Tr literal
 * without translations fails the first test. All three catalogues are loaded with QTranslator
 * under kTranslationContext, the same context Tr is checked against.
 */
#include "translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>
#include <set>

#include "app_paths.h"
#include "app_test_support.h"

namespace slidora {
namespace {

class TranslationsTest : public ::testing::Test {
  protected:
    // One core application is created for the whole suite, before any translator is loaded or
    // selected.
    static void SetUpTestSuite() { test::EnsureCoreApplication(); }
    // The catalogues as the build lays them beside the program.
    static std::string Folder() { return ProgramFolderOf(ProgramFile()) + "translations"; }

    // Every literal the program translates, read from the sources of the shell and the stages.
    static std::set<std::string> TranslatedLiterals() {
        std::set<std::string> literals;
        // Matches Tr( with optional whitespace and a double-quoted literal that may hold backslash
        // escapes; capture 1 keeps the escapes as written, so a literal such as "a\"b" is looked
        // up with the backslash included.
        QRegularExpression call(QStringLiteral(R"(\bTr\(\s*"((?:[^"\\]|\\.)*)\")"));
        for (const char* folder : {"app", "job", "recording", "conversion", "authoring", "burning"}) {
            const auto root = std::filesystem::path(SLIDORA_SOURCE_DIR) / folder;
            // A stage folder that does not exist is skipped rather than failing the scan.
            if (!std::filesystem::is_directory(root)) {
                continue;
            }
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (entry.path().extension() != ".cpp") {
                    continue;
                }
                QString source = QString::fromStdString(test::ReadFile(entry.path()));
                for (auto it = call.globalMatch(source); it.hasNext();) {
                    literals.insert(it.next().captured(1).toStdString());
                }
            }
        }
        return literals;
    }
};

TEST_F(TranslationsTest, EveryCatalogueTranslatesEveryText) {
    const auto literals = TranslatedLiterals();
    // A minimum count and one known literal guard against a scan that quietly finds nothing, which
    // would make every catalogue pass.
    ASSERT_GE(literals.size(), 20u);
    ASSERT_TRUE(literals.count("DVD creation failed."));
    for (std::string code : {"fr", "sp", "de"}) {
        QTranslator catalogue;
        ASSERT_TRUE(
            catalogue.load(QString::fromStdString("slidora_" + code), QString::fromStdString(Folder())));
        for (const auto& literal : literals) {
            // An empty translation means the catalogue lacks the text or leaves it unfinished.
            EXPECT_FALSE(catalogue.translate(kTranslationContext, literal.c_str()).isEmpty())
                << code << " lacks: " << literal;
        }
    }
}

TEST_F(TranslationsTest, SelectingSwitchesTheMessagesAndEnglishRemovesTheCatalogue) {
    Translations translations(Folder());
    struct Case {
        std::string code, text;
    } cases[] = {
        {"fr", "La création du DVD a échoué."},
        {"sp", "La creación del DVD ha fallado."},
        {"de", "Die Erstellung der DVD ist fehlgeschlagen."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(translations.select(c.code));
        EXPECT_EQ(translations.effectiveCode(), c.code);
        EXPECT_EQ(Tr("DVD creation failed.").toStdString(), c.text);
    }
    // After an unknown code, Tr gives the English source again, so the German catalogue selected
    // before is no longer installed.
    EXPECT_FALSE(translations.select("xx"));
    EXPECT_EQ(Tr("DVD creation failed.").toStdString(), "DVD creation failed.");
    // A folder holding no catalogues makes every selection fail.
    EXPECT_FALSE(Translations("/nonexistent").select("fr"));
}

TEST(DefaultLanguage, FirstUserLanguageWithACatalogue) {
    // The first listed language that has a catalogue wins. English ahead of French stops the
    // search with "", Spanish maps to "sp", an underscore separator works like a hyphen, and an
    // empty list or "C" gives "".
    struct Case {
        QStringList ui;
        std::string code;
    } cases[] = {
        {{"fr-FR"}, "fr"},
        {{"es-MX", "en-US"}, "sp"},
        {{"de_AT"}, "de"},
        {{"en-GB", "fr-FR"}, ""},
        {{"it-IT", "de-DE"}, "de"},
        {{"ja-JP"}, ""},
        {{}, ""},
        {{"C"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultLanguageCode(c.ui), c.code) << c.ui.join(u',').toStdString();
    }
}

}  // namespace
}  // namespace slidora

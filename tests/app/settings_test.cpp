/*
 * Tests SettingsStore, which reads and writes keys in an INI-style file under the section
 * [Software\QUILLMARK\Slidora For PowerPoint]. Most checks build a fresh store on the same path
 * for each call, so every value must pass through the file itself.
 */
#include "settings_store.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "scoped_env.h"

namespace slidora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(SettingsStore, LanguageRoundTripsThroughTheFile) {
    TempDir temp;
    const std::string file = temp.str("config/quillmark/Slidora For PowerPoint.conf");
    EXPECT_EQ(SettingsStore(file).ReadSetting("Language"), "");
    for (std::string code : {"fr", "sp", "de", ""}) {
        SettingsStore(file).WriteSetting("Language", code);
        EXPECT_EQ(SettingsStore(file).ReadSetting("Language"), code);
    }
    // Writing the empty code last still leaves the key in the file with an empty value, so unset
    // and empty both read back as "".
    EXPECT_EQ(ReadFile(file), "[Software\\QUILLMARK\\Slidora For PowerPoint]\nLanguage=\n");
}

TEST(SettingsStore, KeepsWhatElseTheFileHolds) {
    TempDir temp;
    const std::string file = temp.str("s.conf");
    WriteFile(file,
              "; by hand\n[Other]\nLanguage=xx\n\n[Software\\QUILLMARK\\Slidora For PowerPoint]\nWindow=1\n");
    SettingsStore store(file);
    // A Language key under another section is ignored; only the program's own section counts.
    EXPECT_EQ(store.ReadSetting("Language"), "");
    store.WriteSetting("Language", "de");
    EXPECT_EQ(store.ReadSetting("Language"), "de");
    EXPECT_EQ(store.ReadSetting("Window"), "1");
    // The new key is appended after the existing keys of the program's section, and the
    // hand-written comment, the foreign section and the blank line stay exactly as they were.
    EXPECT_EQ(ReadFile(file),
              "; by hand\n[Other]\nLanguage=xx\n\n[Software\\QUILLMARK\\Slidora For PowerPoint]\nWindow=1\n"
              "Language=de\n");
}

TEST(SettingsStore, UnreadableFileGivesTheDefaultAndUnwritableFolderIsAnError) {
    TempDir temp;
    std::filesystem::create_directories(temp.str("a-folder.conf"));
    // A folder standing where the file should be reads as the default instead of failing.
    EXPECT_EQ(SettingsStore(temp.str("a-folder.conf")).ReadSetting("Language"), "");

    WriteFile(temp.str("blocker"), "a file where the folder should be");
    // The parent "blocker" is a plain file, so the settings folder cannot be created beneath it.
    SettingsStore store(temp.str("blocker/quillmark/Slidora For PowerPoint.conf"));
    EXPECT_EQ(store.ReadSetting("Language"), "");
    try {
        store.WriteSetting("Language", "fr");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot write the settings file " + store.filePath()),
                  std::string::npos)
            << error.what();
    }
    // Even with the folder unwritable this throws invalid_argument, so a value holding a line
    // break is refused before any write is tried.
    EXPECT_THROW(store.WriteSetting("Language", "fr\n[Evil]"), std::invalid_argument);
}

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome) {
    test::ScopedEnv config("XDG_CONFIG_HOME", "/etc/ann");
    EXPECT_EQ(SettingsStore::DefaultFilePath(), "/etc/ann/quillmark/Slidora For PowerPoint.conf");
}

}  // namespace
}  // namespace slidora

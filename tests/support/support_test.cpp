/*
 * Checks the test helpers themselves. ShellQuote text must survive a real shell unchanged.
 * RunShellCommand must report exit codes, merge both streams, give empty input and enforce its
 * time limit. ScopedEnv must restore a variable across all nine before and after combinations.
 * TempFolder must create distinct empty folders under TMPDIR, falling back to /tmp, and remove
 * them without following symbolic links.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "scoped_env.h"
#include "shell_command.h"
#include "temp_folder.h"

namespace slidora::test {
namespace {

namespace fs = std::filesystem;

TEST(ShellQuoteTest, TextSurvivesTheShellUnchanged) {
    const std::string cases[] = {
        "",
        "plain",
        "two words",
        "it's",
        "'''",
        "$HOME `id` $(id)",
        "\"double\"",
        "back\\slash",
        "new\nline",
        "*?[a]",
        "semi;colon&amp|pipe>",
    };
    for (const std::string& text : cases) {
        // printf %s prints its argument unchanged, so the output equals text only if quoting kept
        // it one word. The empty case shows that '' still passes an argument.
        const ShellResult r = RunShellCommand("printf %s " + ShellQuote(text), 30);
        EXPECT_EQ(r.exitCode, 0) << text;
        EXPECT_EQ(r.output, text);
    }
}

TEST(RunShellCommandTest, ReportsStatusAndBothStreams) {
    struct Case {
        std::string command;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"true", 0, ""},
        {"exit 3", 3, ""},
        {"echo out; echo err >&2; exit 1", 1, "out\nerr\n"},
        {"cat; echo done", 0, "done\n"},  // standard input is empty, so cat does not wait
    };
    for (const Case& c : cases) {
        const ShellResult r = RunShellCommand(c.command, 30);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command;
        EXPECT_EQ(r.output, c.output) << c.command;
    }
}

TEST(RunShellCommandTest, StopsACommandAtItsTimeLimit) {
    const auto start = std::chrono::steady_clock::now();
    const ShellResult r = RunShellCommand("sleep 60", 1);
    EXPECT_EQ(r.exitCode, 124);  // timeout's status for a command it stopped
    // The bound only shows that the 60-second sleep was stopped well before its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Set or removed for a scope, a variable comes back as it was: a value, an empty value or nothing.
TEST(ScopedEnvTest, RestoresWhatWasThereBefore) {
    const char* name = "SLIDORA_SCOPED_ENV_PROBE";
    const char* befores[] = {nullptr, "", "old"};
    const char* values[] = {nullptr, "", "new"};
    for (const char* before : befores) {
        for (const char* value : values) {
            SCOPED_TRACE(std::string(before ? before : "(none)") + " -> " + (value ? value : "(none)"));
            // Sets the starting state for this combination: a value, an empty value or unset.
            before ? setenv(name, before, 1) : unsetenv(name);
            {
                ScopedEnv env(name, value);
                const char* now = getenv(name);
                ASSERT_EQ(now == nullptr, value == nullptr);
                if (value) {
                    EXPECT_STREQ(now, value);
                }
                // After set, leaving the scope must still restore the starting state, not the
                // value first given to the constructor.
                env.set("later");
                EXPECT_STREQ(getenv(name), "later");
            }
            const char* after = getenv(name);
            ASSERT_EQ(after == nullptr, before == nullptr);
            if (before) {
                EXPECT_STREQ(after, before);
            }
        }
    }
    unsetenv(name);
}

TEST(TempFolderTest, FreshFolderUnderTmpdirWithThePrefix) {
    TempFolder outer("outer");
    struct Case {
        const char* tmpdir;
        std::string base;
    };
    // The first case nests in another TempFolder, while an empty or unset TMPDIR must fall back to
    // /tmp.
    const Case cases[] = {{outer.path().c_str(), outer.path()}, {"", "/tmp"}, {nullptr, "/tmp"}};
    for (const Case& c : cases) {
        ScopedEnv setting("TMPDIR", c.tmpdir);
        // Two folders with the same prefix must differ, and each name starts with the prefix and a
        // dash.
        TempFolder a("slidora-probe"), b("slidora-probe");
        EXPECT_NE(a.path(), b.path());
        for (const TempFolder* f : {&a, &b}) {
            EXPECT_EQ(fs::path(f->path()).parent_path(), fs::path(c.base));
            EXPECT_EQ(fs::path(f->path()).filename().string().rfind("slidora-probe-", 0), 0u) << f->path();
            EXPECT_TRUE(fs::is_directory(f->path()));
            EXPECT_TRUE(fs::is_empty(f->path()));
            EXPECT_EQ(a.file("x.txt"), a.path() + "/x.txt");
        }
    }
}

TEST(TempFolderTest, RemovesItsContentsButNothingLinkedFromOutside) {
    TempFolder outside("outside");
    const std::string kept = outside.file("kept.txt");
    std::ofstream(kept) << "keep";
    std::string path;
    {
        TempFolder folder("inside");
        path = folder.path();
        fs::create_directories(folder.file("deep/deeper"));
        std::ofstream(folder.file("deep/deeper/file.txt")) << "x";
        fs::create_directory_symlink(outside.path(), folder.file("dir-link"));
        fs::create_symlink(kept, folder.file("deep/file-link"));
    }
    // symlink_status ignores what a path points to, so this shows the folder is gone. The links
    // must have been removed themselves, not followed, because the outside folder and kept.txt
    // survive.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::is_directory(outside.path()));
}

}  // namespace
}  // namespace slidora::test

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "console_tool.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

using test::TempDir;

// The built program itself, started through the shell on a private display with private folders.
class ProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new test::XvfbServer(1024, 768, 24); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Runs the shell command with the program's path in $SLIDORA; returns its output and exit status.
    std::pair<std::string, int> Run(const std::string& command, std::uint32_t limitMs = 60000) {
        std::string out = RunConsoleTool(std::string(kShellPrefix) + command + "; echo \"exit=$?\"", limitMs,
                                         {{"DISPLAY", server_->display()},
                                          {"QT_QPA_PLATFORM", "xcb"},
                                          {"XDG_DATA_HOME", temp.str("data")},
                                          {"XDG_CONFIG_HOME", temp.str("config")},
                                          {"LANGUAGE", "en"},
                                          {"SLIDORA", SLIDORA_PROGRAM}});
        auto at = out.rfind("exit=");
        if (at == std::string::npos) {
            return {out, -1};
        }
        return {out.substr(0, at), std::atoi(out.c_str() + at + 5)};
    }

    static test::XvfbServer* server_;
    TempDir temp;
};

test::XvfbServer* ProgramTest::server_ = nullptr;

TEST_F(ProgramTest, BatchCallsAnswerWithMessagesAndExitCodes) {
    struct Case {
        std::string arguments;
        int exitCode;
        std::string printed;
    } cases[] = {
        {"--convert " + ShellQuote(temp.str("absent.pptx")), 1,
         "Message: The PowerPoint file does not exist"},
        {"--mode PAL", 2, "--convert PRESENTATION is missing"},
        {"--convert talk.ppt --aspect 5:4", 2, "--aspect must be 4:3 or 16:9, not 5:4"},
        {"--help", 0, "Usage: slidora"},
    };
    for (const auto& c : cases) {
        auto [out, code] = Run("\"$SLIDORA\" " + c.arguments + " 2>&1");
        EXPECT_EQ(code, c.exitCode) << c.arguments << "\n" << out;
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.arguments << "\n" << out;
    }
    // A refused job leaves no work tree behind.
    EXPECT_FALSE(std::filesystem::exists(temp.str("data/quillmark/slidora")));
}

TEST_F(ProgramTest, AnswersWithoutADisplayAndSaysWhyItCannotOpen) {
    struct Case {
        std::string arguments;
        int exitCode;
        std::vector<std::string> printed;
    } cases[] = {
        {"--help", 0, {"Usage: slidora", "Exit status:", "--version"}},
        {"--version", 0, {"slidora " SLIDORA_VERSION}},
        {"--mode PAL", 2, {"--convert PRESENTATION is missing", "Usage: slidora"}},
        {"", 3, {"no display"}},
        {"talk.pptx", 3, {"no display"}},
    };
    for (const auto& c : cases) {
        // No display of any kind: what Qt would need is taken from the environment.
        auto [out, code] =
            Run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$SLIDORA\" " + c.arguments + " 2>&1");
        EXPECT_EQ(code, c.exitCode) << c.arguments << "\n" << out;
        for (const auto& printed : c.printed) {
            EXPECT_NE(out.find(printed), std::string::npos) << c.arguments << "\n" << out;
        }
    }
}

TEST_F(ProgramTest, DemoWithoutItsExampleSaysSo) {
    // A copy of the program with its libraries but no shipped data: its program folder lacks the example.
    const std::string folder = temp.str("bare") + "/";
    std::filesystem::create_directories(folder);
    const std::filesystem::path built = std::filesystem::path(SLIDORA_PROGRAM).parent_path();
    for (const char* file : {"slidora", "libframecap.so", "libtvc.so"}) {
        std::filesystem::copy_file(built / file, folder + file);
    }
    auto [out, code] = Run(ShellQuote(folder + "slidora") + " --demo 2>&1");
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("the example presentation " + folder + "examples/demo.pptx is not installed"),
              std::string::npos)
        << out;
}

TEST_F(ProgramTest, WithoutArgumentsTheMainWindowShowsAndKeepsRunning) {
    auto [out, code] = Run(
        "\"$SLIDORA\" >/dev/null 2>&1 & program=$!; "
        "for i in $(seq 1 100); do xwininfo -root -tree | grep -q '\"Slidora For PowerPoint\": (\"slidora\"' "
        "&& break; sleep 0.1; done; xwininfo -root -tree | grep '\"Slidora For PowerPoint\": (\"slidora\"'; "
        "kill -0 $program && echo running; kill $program; wait $program");
    // The main window: the client area of 482 pixels wide, mapped, and the program still running.
    EXPECT_NE(out.find(" 482x"), std::string::npos) << out;
    EXPECT_NE(out.find("running\r\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace slidora

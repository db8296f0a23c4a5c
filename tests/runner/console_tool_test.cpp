/*
 * Tests how RunConsoleTool and AppendToolBytes turn a tool's output into text. Each line end
 * becomes CRLF and a lone carriage return is dropped. Standard error is interleaved with standard
 * output in write order, and standard input is empty. The tests also cover the optional working
 * directory, environment overrides and the time limit that ends the whole process tree. ShellQuote
 * is checked by passing awkward paths through a real shell. Shell prefixes kShellPrefix,
 * ProcessRuns reads /proc, and TempDir holds a TempFolder's path.
 */
#include "console_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "scoped_env.h"
#include "temp_folder.h"

namespace slidora {
namespace {

std::string Shell(const std::string& command) {
    return std::string(kShellPrefix) + command;
}

// True while /proc shows the process alive (a zombie waiting to be reaped counts as gone).
bool ProcessRuns(pid_t pid) {
    // A missing stat file means the process is gone, so ProcessRuns returns false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    // The state field is found after the last ')' because the command name in parentheses may
    // itself hold ')' or spaces. The state is the character two places after it, past one space.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// path_ is declared after folder_, so it is initialised from the already constructed folder.
class TempDir {
  public:
    const std::filesystem::path& path() const { return path_; }

  private:
    test::TempFolder folder_{"runner"};
    std::filesystem::path path_{folder_.path()};
};

TEST(ByteRules, LineEndsBecomeCrLfAndLoneCrsVanish) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"x\ry\n", "xy\r\n"},  // a progress line rewritten in place runs together
        {"\r\r\n\n", "\r\n\r\n"},
        {"", ""},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 passes unchanged
    };
    // Case "\r\r\n\n": the first CR is followed by another CR and vanishes, the second CR and its
    // LF stay one CRLF, and the last LF becomes CRLF, giving "\r\n\r\n".
    for (const auto& c : cases) {
        std::string out;
        AppendToolBytes(out, c.in.data(), c.in.size());
        EXPECT_EQ(out, c.out) << "input " << ::testing::PrintToString(c.in);
    }
}

TEST(ByteRules, HoldAcrossChunksAndRealToolOutput) {
    std::string out;
    // A CR at the end of one chunk must wait for the next chunk: "a\r" followed by "\nb\n" has to
    // give a single CRLF, neither a dropped CR nor a doubled line end.
    AppendToolBytes(out, "a\r", 2);
    AppendToolBytes(out, "\nb\n", 3);
    EXPECT_EQ(out, "a\r\nb\r\n");
    // The same rules on what a real program wrote, including bytes above 127.
    EXPECT_EQ(RunConsoleTool(Shell("printf 'a\\nb\\n'")), "a\r\nb\r\n");
    EXPECT_EQ(RunConsoleTool(Shell("printf 'a\\r\\nb\\r\\n'")), "a\r\nb\r\n");
    EXPECT_EQ(RunConsoleTool(Shell("printf 'x\\ry\\n'")), "xy\r\n");
    // printf's octal escapes write the same two bytes as the expected string, which shows bytes
    // above 127 pass through from a real process.
    EXPECT_EQ(RunConsoleTool(Shell("printf '\\303\\251\\n'")), "\xc3\xa9\r\n");
}

TEST(RunConsoleTool, ErrorOutputInterleavesInTheOrderWritten) {
    // The pause puts the last two lines in a later burst of output. The expected text still needs
    // both streams in the order written, across that burst.
    std::string out =
        RunConsoleTool(Shell("echo one; echo two >&2; echo three; sleep 0.05; echo four >&2; echo five"));
    EXPECT_EQ(out, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
}

TEST(RunConsoleTool, RedirectedStandardOutputStillReturnsErrors) {
    TempDir dir;
    auto file = dir.path() / "out put.txt";
    // Only what reaches the tool's own streams is returned. The group's standard output goes to a
    // file whose quoted name has a space, while its error still comes back. The file keeps a plain
    // LF because conversion applies only to captured bytes.
    std::string out =
        RunConsoleTool(Shell("{ echo to-file; echo to-pipe >&2; } > " + ShellQuote(file.string())));
    EXPECT_EQ(out, "to-pipe\r\n");
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "to-file\n");
}

TEST(RunConsoleTool, InputRedirectionAndSilentTool) {
    TempDir dir;
    auto file = dir.path() / "in.txt";
    std::ofstream(file) << "from file\n";
    EXPECT_EQ(RunConsoleTool(Shell("cat < " + ShellQuote(file.string()))), "from file\r\n");
    // A silent tool gives an empty string, not an empty line.
    EXPECT_EQ(RunConsoleTool(Shell("true")), "");
    // Standard input is empty, never the terminal: a reading tool does not wait.
    EXPECT_EQ(RunConsoleTool(Shell("cat"), 10000), "");
}

TEST(RunConsoleTool, WorkingDirectoryIsTheToolsOnly) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "work dir");
    const auto before = std::filesystem::current_path();
    // The directory is the fourth argument. The test's own current directory must be unchanged
    // afterwards, and a missing directory throws std::system_error instead of running the tool
    // anywhere.
    EXPECT_EQ(RunConsoleTool(Shell("pwd"), kNoTimeLimit, {}, (dir.path() / "work dir").string()),
              (dir.path() / "work dir").string() + "\r\n");
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_THROW(RunConsoleTool(Shell("pwd"), kNoTimeLimit, {}, (dir.path() / "absent").string()),
                 std::system_error);
}

TEST(RunConsoleTool, MissingProgramGivesTheShellsMessage) {
    std::string out;
    // A missing program is no exception: the shell itself runs, and its not-found message naming
    // the program comes back as output.
    ASSERT_NO_THROW(out = RunConsoleTool(Shell("no-such-tool-slidora -x dvd.xml")));
    EXPECT_NE(out.find("no-such-tool-slidora"), std::string::npos) << out;
    EXPECT_NE(out.find("not found"), std::string::npos) << out;
}

TEST(RunConsoleTool, EnvironmentOverridesReachTheTool) {
    // Overrides are added for the tool only. The variable set in this process through ScopedEnv
    // shows that the rest of the environment is inherited.
    EXPECT_EQ(RunConsoleTool(Shell("echo \"$VIDEO_FORMAT\""), kNoTimeLimit, {{"VIDEO_FORMAT", "PAL"}}),
              "PAL\r\n");
    test::ScopedEnv keep("SLIDORA_RUNNER_KEEP", "kept");
    EXPECT_EQ(RunConsoleTool(Shell("echo \"$SLIDORA_RUNNER_KEEP\"")), "kept\r\n");
}

// A command or an environment that cannot reach the tool as given is refused with an exception before
// anything runs, never cut short and run as something else. Each call runs in a child process, so a
// refusal that tore down the reader thread (std::terminate) fails the case instead of the whole binary.
TEST(RunConsoleTool, CommandOrEnvironmentThatCannotBePassedIsRefusedBeforeAnythingRuns) {
    // The threadsafe style re-runs the test binary for each death test instead of forking a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string ran = (dir.path() / "ran").string();
    const std::string touch = Shell("touch " + ShellQuote(ran));
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string command;
        ToolEnvironment environment;
    };
    // The s suffix keeps the embedded NUL inside the std::string. Without it, the literal would
    // end at the NUL.
    const Case cases[] = {
        {"NUL in the command", touch + "\0; touch "s + ShellQuote(ran + "2"), {}},
        {"empty name", touch, {{"", "PAL"}}},
        {"'=' in a name", touch, {{"VIDEO_FORMAT=NTSC", "PAL"}}},
        {"NUL in a name", touch, {{"VIDEO\0FORMAT"s, "PAL"}}},
        {"NUL in a value", touch, {{"VIDEO_FORMAT", "PAL\0NTSC"s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child prints "refused: " and exits 0 only on std::invalid_argument. A call that
        // returns exits 1, and a crash fails the expected exit code.
        EXPECT_EXIT(
            {
                try {
                    RunConsoleTool(c.command, 10000, c.environment);
                } catch (const std::invalid_argument& e) {
                    std::fprintf(stderr, "refused: %s\n", e.what());
                    std::_Exit(0);
                }
                std::_Exit(1);
            },
            ::testing::ExitedWithCode(0), "refused: ");
        // Neither touch target may exist afterwards, so no part of the command ran, not even the
        // part before the NUL.
        EXPECT_FALSE(std::filesystem::exists(ran));
        EXPECT_FALSE(std::filesystem::exists(ran + "2"));
    }
}

TEST(RunConsoleTool, TalkativeToolIsDrainedWhileItRuns) {
    // Three million bytes far exceed a pipe's buffer. Unless output is read while the tool runs,
    // the tool blocks and the limit ends it with the count short.
    std::string out = RunConsoleTool(Shell("head -c 3000000 /dev/zero | tr '\\0' x"), 60000);
    EXPECT_EQ(out.size(), 3000000u);
    EXPECT_EQ(out.find_first_not_of('x'), std::string::npos);
}

TEST(RunConsoleTool, TimeOutEndsTheWholeToolAndKeepsPartialOutput) {
    TempDir dir;
    auto pids = dir.path() / "pids";
    // The shell starts a child and a grandchild that would outlive it.
    std::string command = "echo begun; sleep 60 & echo $! > " + ShellQuote(pids.string()) +
                          "; sh -c 'sleep 61 & echo $! >> " + pids.string() + "; wait' & wait";
    auto started = std::chrono::steady_clock::now();
    // The shell records the pids of a background sleep and of a sleep started by a nested shell.
    // At the 500 limit, the call returns the termination notice followed by the output so far.
    std::string out = RunConsoleTool(Shell(command), 500);
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(out, "Process is terminated.\r\nbegun\r\n");
    EXPECT_LT(elapsed, std::chrono::seconds(10));

    std::ifstream in(pids);
    std::vector<pid_t> children;
    for (pid_t pid; in >> pid;) {
        children.push_back(pid);
    }
    ASSERT_EQ(children.size(), 2u);
    for (pid_t pid : children) {
        // Each recorded process gets up to 100 polls 20 ms apart, about two seconds, to disappear.
        for (int i = 0; i < 100 && ProcessRuns(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(ProcessRuns(pid)) << "process " << pid << " survived the time-out";
    }
}

TEST(RunConsoleTool, FiniteLimitThatIsNotReachedAddsNothing) {
    EXPECT_EQ(RunConsoleTool(Shell("echo quick"), 30000), "quick\r\n");
}

TEST(ShellQuote, InsertedPathsStayOneWord) {
    for (std::string path : {"/tmp/plain", "/tmp/with space", "/tmp/it's", "/tmp/a&b;c", "/tmp/$HOME`x`"}) {
        // Each path holds a quote, space, ampersand, semicolon, dollar or backquote, and must
        // print back byte for byte. That proves it reached printf as one unexpanded argument.
        EXPECT_EQ(RunConsoleTool(Shell("printf '%s' " + ShellQuote(path))), path);
    }
}

}  // namespace
}  // namespace slidora

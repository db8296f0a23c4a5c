// The recording's own sound sink on a private PulseAudio whose only input device plays 440 Hz.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "pulse_server.h"
#include "scoped_env.h"
#include "shell_command.h"
#include "show_sound_sink.h"
#include "sound_probe.h"
#include "temp_folder.h"

namespace slidora {
namespace {

using test::RunShellCommand;
using test::ShellQuote;

class ShowSoundSinkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new test::PulseServer(440, 22050);
        server_->exportServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static std::string Pactl(const std::string& arguments) {
        return RunShellCommand("pactl " + arguments, 10).output;
    }
    static bool Listed(const std::string& what, const std::string& name) {
        return Pactl("list short " + what).find(name) != std::string::npos;
    }
    static test::PulseServer* server_;
    test::TempFolder folder_{"slidora-sink"};
};
test::PulseServer* ShowSoundSinkTest::server_ = nullptr;

// What the office plays into the sink reaches the sink's input device, and only that: the server's own
// default input (440 Hz) is not in it. The device's position is the capture library's count of
// non-monitor sources. When the sink ends, nothing of it is left on the server.
TEST_F(ShowSoundSinkTest, RecordsWhatIsPlayedIntoItAndLeavesNothingBehind) {
    std::string sink, source;
    {
        ShowSoundSink sound;
        sink = sound.sinkName();
        source = sound.sourceName();
        EXPECT_EQ(sink.rfind("slidora_" + std::to_string(getpid()) + "_", 0), 0u) << sink;
        EXPECT_TRUE(Listed("sinks", sink));
        EXPECT_EQ(sound.deviceIndex(), 1);  // after the server's own "tone"

        const std::string tone = folder_.file("tone.wav");
        const std::string heard = folder_.file("heard.raw");
        ASSERT_EQ(
            RunShellCommand("sox -n -r 22050 -c 1 -b 16 " + ShellQuote(tone) + " synth 1.5 sine 1000", 30)
                .exitCode,
            0);
        const auto played = RunShellCommand(
            "timeout 2 parec -d " + source +
                " --latency-msec=20 --raw --format=s16le --rate=22050 --channels=1 > " + ShellQuote(heard) +
                " & sleep 0.3; PULSE_SINK=" + sink + " paplay " + ShellQuote(tone) + "; wait",
            30);
        const auto samples = test::ReadRawSamples(heard);
        // A fresh sink renders in real time at once: parec's two seconds are (nearly) all there.
        ASSERT_GT(samples.size(), 22050u * 17 / 10) << played.output;
        EXPECT_GT(test::ToneLevel(samples, 0, samples.size(), 22050, 1000), 3000);
        EXPECT_LT(test::ToneLevel(samples, 0, samples.size(), 22050, 440), 300);
    }
    EXPECT_FALSE(Listed("sinks", sink));
    EXPECT_FALSE(Listed("sources", source));
    EXPECT_FALSE(Listed("modules", "slidora_"));
}

// A recording killed before it could unload its modules leaves them on the user's server; the next
// recording removes them. A sink of a process that still runs is left alone.
TEST_F(ShowSoundSinkTest, RemovesTheModulesOfARecordingThatDied) {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string dead = "slidora_" + std::to_string(child) + "_0";
    const std::string live = "slidora_" + std::to_string(getppid()) + "_0";
    Pactl("load-module module-null-sink sink_name=" + dead);
    Pactl("load-module module-remap-source master=" + dead + ".monitor source_name=" + dead + "_in");
    const std::string liveModule = Pactl("load-module module-null-sink sink_name=" + live);
    ASSERT_TRUE(Listed("sources", dead + "_in"));
    {
        ShowSoundSink sound;
        EXPECT_FALSE(Listed("sinks", dead));
        EXPECT_FALSE(Listed("sources", dead + "_in"));
        EXPECT_TRUE(Listed("sinks", live));
    }
    Pactl("unload-module " + liveModule);
}

TEST_F(ShowSoundSinkTest, WithoutAServerSaysWhy) {
    test::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/native");
    try {
        ShowSoundSink sound(2000);
        ADD_FAILURE() << "a sink without a server";
    } catch (const SoundUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("no sound server"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace slidora

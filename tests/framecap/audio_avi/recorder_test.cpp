/*
 * Tests the audio recorder against a private PulseAudio server created once for the suite, whose
 * tone source plays 440 Hz. Each test gets a fresh TempFolder and records to rec.wav there as
 * 22050 Hz mono 16-bit PCM. Results are judged by decoding the file with ffmpeg: duration against
 * wall-clock time, recordedTimeMs against the sample count, and the tone's frequency and RMS.
 * Other cases cover an idle source, mute and pause, audio submitted by the application, and an
 * unreachable server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audio_recorder.h"
#include "audio/pulse_devices.h"
#include "audio/wave_file.h"
#include "media_tools.h"
#include "pulse_server.h"
#include "scoped_env.h"
#include "shell_command.h"

namespace slidora::framecap {
namespace {

using test::TempFolder;

// One private server with a 440 Hz tone for the whole suite.
class Recorder : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new slidora::test::PulseServer(440, 22050);
        server_->exportServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static slidora::test::PulseServer* server_;
    TempFolder folder_;

    // -1 is the default device; Settings(1) selects the second listed source.
    RecorderSettings Settings(int32_t device = -1) {
        RecorderSettings s;
        s.device = device;
        s.waveFileName = folder_.file("rec.wav");
        s.format = WaveFormat::Pcm(22050, 1, 16);
        return s;
    }
};
slidora::test::PulseServer* Recorder::server_ = nullptr;

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(RecorderBuffer, IsHalfASecondInWholeBlocksAtMost64000Bytes) {
    // 22050 Hz mono 16-bit is 44100 bytes a second, half of which is 22050. 44100 Hz stereo 16-bit
    // gives 88200, capped at 64000. 11025 Hz stereo 8-bit gives 11025, cut to 11024 to keep whole
    // 2-byte blocks.
    EXPECT_EQ(RecorderBufferSize(WaveFormat::Pcm(22050, 1, 16)), 22050u);
    EXPECT_EQ(RecorderBufferSize(WaveFormat::Pcm(44100, 2, 16)), 64000u);
    EXPECT_EQ(RecorderBufferSize(WaveFormat::Pcm(11025, 2, 8)), 11024u);
}

TEST_F(Recorder, DevicesAreTheNonMonitorSources) {
    // The list must be exactly the server's "tone" source, and the count must match it.
    EXPECT_EQ(ListInputDevices(), std::vector<std::string>{"tone"});
    EXPECT_EQ(AudioInputDeviceCount(), 1);
}

TEST_F(Recorder, RecordsTheToneForAsLongAsItRuns) {
    // Both -1 and index 0 must record the tone.
    for (int32_t device : {-1, 0}) {
        SCOPED_TRACE(device);
        auto recorder = MakeAudioRecorder(Settings(device));
        recorder->start();
        const auto begun = std::chrono::steady_clock::now();
        Sleep(1500);
        recorder->stop();
        // `ran` spans from start to the return of stop, and the file's duration must lie within
        // 0.1 s of it.
        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        EXPECT_EQ(recorder->error(), 0);
        int rate = 0;
        const auto samples = test::DecodeAudio(folder_.file("rec.wav"), rate);
        EXPECT_EQ(rate, 22050);
        EXPECT_NEAR(double(samples.size()) / rate, ran, 0.1);
        // The reported time must agree with the written samples within 2 ms.
        EXPECT_NEAR(recorder->recordedTimeMs(), double(samples.size()) * 1000 / rate, 2);
        EXPECT_NEAR(test::ToneFrequency(samples, rate), 440, 5);
        EXPECT_GT(test::Rms(samples), 1000);
    }
}

// A source with nothing to play sends nothing at all (a pipe nobody writes to, as a sink's monitor while
// nothing plays): the recording is silence for as long as it ran, not cut short.
TEST_F(Recorder, SourceThatSendsNothingRecordsSilenceOfFullLength) {
    struct IdleSource {
        std::string module;
        explicit IdleSource(const std::string& fifo) {
            // The pipe source reads a FIFO in the test folder that nothing writes to, so it
            // delivers no data. pactl prints the new module's index on its first line, which is
            // kept for unloading.
            const auto r = slidora::test::RunShellCommand(
                "pactl load-module module-pipe-source source_name=idle_in format=s16le rate=22050 channels=1 "
                "file=" +
                    fifo,
                10);
            if (r.exitCode == 0)
                module = r.output.substr(0, r.output.find('\n'));
        }
        // Unloading in the destructor removes the source even when an assertion ends the test
        // early.
        ~IdleSource() {
            if (!module.empty())
                slidora::test::RunShellCommand("pactl unload-module " + module, 10);
        }
    } idle(folder_.file("idle.fifo"));
    ASSERT_FALSE(idle.module.empty());
    ASSERT_EQ(ListInputDevices(), (std::vector<std::string>{"tone", "idle_in"}));
    auto recorder = MakeAudioRecorder(Settings(1));
    recorder->start();
    const auto begun = std::chrono::steady_clock::now();
    Sleep(2000);
    // Here `ran` is taken before stop(), and the tolerance is tighter at 0.05 s.
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    recorder->stop();
    EXPECT_EQ(recorder->error(), 0);
    int rate = 0;
    const auto samples = test::DecodeAudio(folder_.file("rec.wav"), rate);
    EXPECT_NEAR(double(samples.size()) / rate, ran, 0.05);
    EXPECT_NEAR(recorder->recordedTimeMs(), double(samples.size()) * 1000 / rate, 2);
    // An RMS of exactly 0 means every sample is zero.
    EXPECT_EQ(test::Rms(samples), 0);
}

TEST_F(Recorder, MuteWritesSilenceOfFullLengthAndPauseDropsAudio) {
    auto recorder = MakeAudioRecorder(Settings());
    recorder->start();
    Sleep(500);
    recorder->setMute(true);
    Sleep(500);
    recorder->setMute(false);
    recorder->pause();
    Sleep(700);
    recorder->resume();
    Sleep(500);
    recorder->stop();
    int rate = 0;
    const auto samples = test::DecodeAudio(folder_.file("rec.wav"), rate);
    ASSERT_GT(rate, 0);
    EXPECT_NEAR(double(samples.size()) / rate, 1.5, 0.15);  // the paused 0.7 s is not there
    // The muted half second is the one run of digital silence, with the tone on both sides. Its place is
    // found rather than assumed, as a loaded machine stretches the sleeps that bound it.
    size_t runStart = 0, runLength = 0;
    // Finds the longest run of zero samples; i = j + 1 steps over the non-zero sample that ended
    // each run.
    for (size_t i = 0; i < samples.size();) {
        size_t j = i;
        while (j < samples.size() && samples[j] == 0)
            ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j + 1;
    }
    EXPECT_NEAR(double(runLength) / rate, 0.5, 0.15);
    // margin is 0.1 s of samples, 2205 at 22050 Hz. The run must start more than two margins into
    // the file and end more than two margins before its end.
    const size_t margin = size_t(rate) / 10;
    ASSERT_GT(runStart, 2 * margin);
    ASSERT_LT(runStart + runLength + 2 * margin, samples.size());
    // `before` skips the first margin and `after` leaves out the last, where the recording starts
    // and stops.
    const std::vector<int16_t> before(samples.begin() + ptrdiff_t(margin),
                                      samples.begin() + ptrdiff_t(runStart));
    const std::vector<int16_t> after(samples.begin() + ptrdiff_t(runStart + runLength),
                                     samples.end() - ptrdiff_t(margin));
    EXPECT_GT(test::Rms(before), 1000);
    EXPECT_GT(test::Rms(after), 1000);
}

TEST_F(Recorder, ApplicationAudioIsWrittenAsHandedOverAndNeverBlocksForEver) {
    auto recorder = MakeAudioRecorder(Settings(kApplicationAudioDevice));
    // 2205 samples are 4410 bytes, which is 0.1 s of 22050 Hz mono 16-bit audio.
    std::vector<int16_t> buffer(2205, 300);
    EXPECT_EQ(recorder->submit(0, 4410, buffer.data()), 0);  // not started: refused at once
    recorder->start();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(recorder->submit(0, 4410, buffer.data()), 1);
    recorder->setMute(true);
    EXPECT_EQ(recorder->submit(0, 4410, buffer.data()), 1);  // muted: nothing written, time still counts
    recorder->pause();
    const auto before = std::chrono::steady_clock::now();
    // While paused, submit must refuse the buffer and return within a second.
    EXPECT_EQ(recorder->submit(0, 4410, buffer.data()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    recorder->stop();
    EXPECT_EQ(recorder->submit(0, 4410, buffer.data()), 0);
    // Ten accepted buffers and the muted one each count 100 ms, giving 1100. Only the ten reach
    // the file: 10 × 4410 = 44100 bytes.
    EXPECT_EQ(recorder->recordedTimeMs(), 1100);
    EXPECT_EQ(WaveReader(folder_.file("rec.wav")).dataSize(), 44100u);
}

TEST_F(Recorder, NoServerIsAnOpenError) {
    // For the life of noServer, PULSE_SERVER points the client at a socket that does not exist.
    slidora::test::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/socket");
    RecorderSettings s = Settings();
    try {
        MakeAudioRecorder(s);
        ADD_FAILURE() << "no error";
    } catch (const RecorderError& e) {
        // The failure to open must carry the code GRAB_ERR_AUDIO_OPEN.
        EXPECT_EQ(e.code, GRAB_ERR_AUDIO_OPEN);
    }
    // With no server reachable, the device count is 0 rather than an error.
    EXPECT_EQ(AudioInputDeviceCount(), 0);
}

}  // namespace
}  // namespace slidora::framecap

// Whole captures through the library's interface, against a private Xvfb and a private PulseAudio that
// plays a 440 Hz tone: the finished AVI files as peers read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio/audio_converter.h"
#include "framecap.h"
#include "media_tools.h"
#include "pulse_server.h"
#include "x11_canvas.h"
#include "xvfb_server.h"

namespace slidora::framecap {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

// One Xvfb screen at 640x480x24 and one PulseAudio server playing 440 Hz at 22050 Hz are shared by
// the whole suite. Each test gets a fresh capture handle.
class CaptureAv : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        xvfb_ = new slidora::test::XvfbServer(640, 480, 24);
        xvfb_->exportDisplay();
        pulse_ = new slidora::test::PulseServer(440, 22050);
        pulse_->exportServer();
    }
    static void TearDownTestSuite() {
        delete pulse_;
        delete xvfb_;
    }

    // Every test records the region (0, 0, 320, 240) at 30 fps with the MSVC codec. Temporary
    // files go into temp_ under the prefix "t", with a trailing slash appended to the folder. The
    // output goes to out_.
    void SetUp() override {
        capture_ = GrabCreateCaptureA(nullptr);
        ASSERT_NE(capture_, nullptr);
        const GrabRect region{0, 0, 320, 240};
        ASSERT_TRUE(GrabSetInput(capture_, 2, 0, &region));
        ASSERT_TRUE(GrabSetCaptureFrameRate(capture_, 30, 1, 1));
        ASSERT_TRUE(GrabSetAviVideoCodec(capture_, GRAB_FOURCC('M', 'S', 'V', 'C')));
        ASSERT_TRUE(GrabSetAudioSource(capture_, 1));
        ASSERT_TRUE(GrabSetAudioCaptureDevice(capture_, -1));
        ASSERT_TRUE(GrabSetTempFolderA(capture_, (temp_.path() + "/").c_str(), "t"));
        output_ = out_.file("segment.avi");
        ASSERT_TRUE(GrabSetFileNameA(capture_, output_.c_str()));
    }
    // Every capture, aborted ones included, must leave the temporary folder empty.
    void TearDown() override {
        GrabDestroyCapture(capture_);
        EXPECT_TRUE(temp_.names().empty()) << "temporary files left";
    }

    // The state is polled every 5 ms. The result is false if it does not arrive within the limit,
    // which defaults to 20 s.
    bool WaitForState(int32_t state, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (GrabGetCaptureState(capture_) != state) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Starts, waits until grabbing runs, lets it run, stops and waits for the end.
    void Capture(std::chrono::milliseconds length, int32_t expectedError = 0) {
        ASSERT_TRUE(GrabStartCapture(capture_)) << GrabGetLastError(capture_);
        ASSERT_TRUE(WaitForState(GRAB_STATE_CAPTURING));
        std::this_thread::sleep_for(length);
        ASSERT_TRUE(GrabStopCapture(capture_));
        ASSERT_TRUE(WaitForState(GRAB_STATE_IDLE));
        ASSERT_EQ(GrabGetLastError(capture_), expectedError);
    }
    // Video length in seconds from the frame count at 30 fps, checked against the file.
    double VideoSeconds() {
        const int32_t frames = GrabGetFrameCount(capture_);
        EXPECT_EQ(test::ProbeStream(output_, "v", "nb_frames"), std::to_string(frames));
        return frames / 30.0;
    }

    static slidora::test::XvfbServer* xvfb_;
    static slidora::test::PulseServer* pulse_;
    TempFolder temp_, out_;
    GrabCapture capture_ = nullptr;
    std::string output_;
};
// The static members are defined outside the class and filled in by SetUpTestSuite.
slidora::test::XvfbServer* CaptureAv::xvfb_ = nullptr;
slidora::test::PulseServer* CaptureAv::pulse_ = nullptr;

// The audio must last as long as the video, within 0.1 s, and must carry the 440 Hz tone.
TEST_F(CaptureAv, MsVideo1WithTheToneLastingTheVideosLength) {
    Capture(3s);
    EXPECT_EQ(test::ProbeStream(output_, "v", "codec_name"), "msvideo1");
    EXPECT_EQ(test::ProbeStream(output_, "v", "r_frame_rate"), "30/1");
    const double video = VideoSeconds();
    EXPECT_NEAR(video, 3.0, 0.3);
    EXPECT_EQ(test::DecodeErrors(output_), "");
    int rate = 0;
    const auto samples = test::DecodeAudio(output_, rate);
    EXPECT_EQ(rate, 22050);
    EXPECT_NEAR(double(samples.size()) / rate, video, 0.1);
    EXPECT_NEAR(test::ToneFrequency(samples, rate), 440, 5);
}

TEST_F(CaptureAv, Mp3FormatGivesAnMp3StreamOfTheTone) {
    // This asks for MP3 at 22050 Hz mono and 64000 bit/s. The capture must convert its recording
    // into that format before finishing the file.
    const WaveFormat mp3 = MakeAudioFormat(0x55, 22050, 1, 64000);
    ASSERT_TRUE(GrabSetAviAudioFormat(capture_, reinterpret_cast<const GrabWaveFormatEx*>(mp3.bytes.data())));
    Capture(2s);
    EXPECT_EQ(test::ProbeStream(output_, "a", "codec_name"), "mp3");
    EXPECT_EQ(test::DecodeErrors(output_), "");
    int rate = 0;
    const auto samples = test::DecodeAudio(output_, rate);
    EXPECT_NEAR(double(samples.size()) / rate, VideoSeconds(), 0.15);
    EXPECT_NEAR(test::ToneFrequency(samples, rate), 440, 5);
}

// With mute on, the audio is all zeros but still lasts the full video length.
TEST_F(CaptureAv, MuteGivesSilenceOfFullLength) {
    ASSERT_TRUE(GrabSetMuteAudio(capture_, 1));
    Capture(2s);
    int rate = 0;
    const auto samples = test::DecodeAudio(output_, rate);
    EXPECT_NEAR(double(samples.size()) / rate, VideoSeconds(), 0.1);
    EXPECT_EQ(test::Rms(samples), 0);
}

// The capture runs 1 s, then stays paused 1 s, and is stopped while paused. The result must be
// about 1 s of video, not 2 s, with matching audio.
TEST_F(CaptureAv, StopDuringAPauseFinishesTheFileWithoutThePausedTime) {
    ASSERT_TRUE(GrabStartCapture(capture_));
    ASSERT_TRUE(WaitForState(GRAB_STATE_CAPTURING));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(GrabPauseCapture(capture_));
    ASSERT_TRUE(WaitForState(GRAB_STATE_PAUSED));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(GrabStopCapture(capture_));
    ASSERT_TRUE(WaitForState(GRAB_STATE_IDLE));
    EXPECT_EQ(GrabGetLastError(capture_), 0);
    const double video = VideoSeconds();
    EXPECT_NEAR(video, 1.0, 0.3);
    int rate = 0;
    const auto samples = test::DecodeAudio(output_, rate);
    EXPECT_NEAR(double(samples.size()) / rate, video, 0.15);
}

// The capture to abort from the state callback (callbacks carry only an integer).
GrabCapture abortTarget = nullptr;
// The abort fires the moment the capture reports the stopping state.
void AbortWhenStopping(int32_t state, int32_t) {
    if (state == GRAB_STATE_STOPPING)
        GrabAbortCapture(abortTarget);
}

// The aborted completion must end with GRAB_ERR_FINISH and no output file.
TEST_F(CaptureAv, AbortDuringCompletionLeavesNoFile) {
    // Aborted as soon as the stop is taken up: the completion that follows is cancelled.
    abortTarget = capture_;
    ASSERT_TRUE(GrabSetStateChangeCallback(capture_, AbortWhenStopping, 0));
    Capture(2s, GRAB_ERR_FINISH);  // the cancelled interleave
    EXPECT_FALSE(std::filesystem::exists(output_));
}

// Here the abort must leave the last error at 0, which Capture's default checks, and still leave
// no file.
TEST_F(CaptureAv, AbortWhileConvertingLeavesNoFileAndNoError) {
    // The conversion to MP3 is cancelled: no error is set, and the recording is still discarded.
    const WaveFormat mp3 = MakeAudioFormat(0x55, 22050, 1, 64000);
    ASSERT_TRUE(GrabSetAviAudioFormat(capture_, reinterpret_cast<const GrabWaveFormatEx*>(mp3.bytes.data())));
    abortTarget = capture_;
    ASSERT_TRUE(GrabSetStateChangeCallback(capture_, AbortWhenStopping, 0));
    Capture(2s);
    EXPECT_FALSE(std::filesystem::exists(output_));
}

// Twenty buffers of 2205 samples make 44100 samples, which is exactly 2 s at 22050 Hz. The sign
// flips every 22050 / 2000 ≈ 11 samples, which gives 1000 Hz. The file must hold exactly those
// samples, and the device read back afterwards is expected to be -3.
TEST_F(CaptureAv, ApplicationAudioIsInterleavedAsHandedOver) {
    ASSERT_TRUE(GrabSetAudioSource(capture_, 2));
    ASSERT_TRUE(GrabStartCapture(capture_));
    ASSERT_TRUE(WaitForState(GRAB_STATE_CAPTURING));
    // 20 buffers of 0.1 s of a 1 kHz square wave at 22050 Hz.
    std::vector<int16_t> buffer(2205);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = (i * 2000 / 22050) % 2 ? 8000 : -8000;
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(GrabAppAudio(capture_, 0, uint32_t(buffer.size() * 2), buffer.data()));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(GrabStopCapture(capture_));
    ASSERT_TRUE(WaitForState(GRAB_STATE_IDLE));
    EXPECT_EQ(GrabGetLastError(capture_), 0);
    int32_t device = 0;
    GrabGetAudioCaptureDevice(capture_, &device);
    EXPECT_EQ(device, -3);
    int rate = 0;
    const auto samples = test::DecodeAudio(output_, rate);
    EXPECT_EQ(samples.size(), 20u * 2205);
    EXPECT_NEAR(test::ToneFrequency(samples, rate), 1000, 20);
}

// This callback does nothing, so the cases differ only in whether a video callback is installed.
void IgnoreFrame(GrabFrameInfo*, int32_t) {}

// The bars are red (y < 12), blue (y ≥ 228) and green (x 300–319, y 100–139). screen() gives the
// expected blue, green and red bytes at each point.
TEST_F(CaptureAv, UncompressedFramesHoldTheScreenWhoeverReceivesThem) {
    // Bars along the region's top, bottom and right edge show a frame turned over or shifted.
    slidora::test::X11Canvas canvas(xvfb_->display());
    canvas.fill(0, 0, 640, 480, 0x20, 0x40, 0x60);
    canvas.fill(0, 0, 320, 12, 0xFF, 0, 0);
    canvas.fill(0, 228, 320, 12, 0, 0, 0xFF);
    canvas.fill(300, 100, 20, 40, 0, 0xFF, 0);
    const auto screen = [](int x, int y) -> std::array<uint8_t, 3> {  // B, G, R
        if (y < 12)
            return {0, 0, 0xFF};
        if (y >= 228)
            return {0xFF, 0, 0};
        if (x >= 300 && y >= 100 && y < 140)
            return {0, 0xFF, 0};
        return {0x60, 0x40, 0x20};
    };
    // DIB output gives uncompressed frames that can be compared pixel for pixel.
    ASSERT_TRUE(GrabSetAudioSource(capture_, 0));
    ASSERT_TRUE(GrabSetAviVideoCodec(capture_, GRAB_FOURCC('D', 'I', 'B', ' ')));
    struct Case {
        const char* what;
        bool callback;
        int pointerX, pointerY;  // the cursor is recorded
    } cases[] = {
        {"the file alone", false, 600, 450},
        {"a video callback too", true, 600, 450},
        {"the file alone, cursor inside", false, 100, 60},
        {"a video callback too, cursor inside", true, 100, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // (600, 450) is outside the 320x240 region and (100, 60) is inside it.
        canvas.warpPointer(k.pointerX, k.pointerY);
        ASSERT_TRUE(GrabSetRecordCursor(capture_, 1));
        ASSERT_TRUE(GrabSetVideoCallback(capture_, k.callback ? IgnoreFrame : nullptr, 0, 0));
        Capture(400ms);
        const auto frames = test::DecodeVideo(output_, 320, 240);
        ASSERT_FALSE(frames.empty());
        const bool inside = k.pointerX < 320 && k.pointerY < 240;
        for (const auto& frame : frames) {
            int changed = 0, stray = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    // Each decoded pixel takes 4 bytes, with rows in screen order. Only the first
                    // three bytes are compared.
                    const uint8_t* p = frame.data() + (size_t(y) * 320 + x) * 4;
                    if (std::equal(p, p + 3, screen(x, y).begin()))
                        continue;
                    ++changed;
                    // The cursor's image reaches at most 64 pixels from its hot spot.
                    stray += std::abs(x - k.pointerX) > 64 || std::abs(y - k.pointerY) > 64;
                }
            EXPECT_EQ(stray, 0);
            if (inside)
                EXPECT_GT(changed, 0) << "the cursor is drawn";
            else
                EXPECT_EQ(changed, 0);
            // Checking stops at the first frame that shows a stray or missing change, so one fault
            // does not flood the output.
            if (stray || (inside == !changed))
                break;
        }
    }
}

}  // namespace
}  // namespace slidora::framecap

// A segment recorded by the real capture library from a private X server converts to DVD video.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "conversion.h"
#include "framecap.h"
#include "recording_view.h"
#include "scoped_env.h"
#include "tvc_fixtures.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

// Records about a second and a half of the screen into `path` with the given compressor.
void Record(const std::string& path, uint32_t fourcc) {
    // The handle must be released with GrabDestroyCapture, and its last error is read before that.
    GrabCapture capture = GrabCreateCaptureA(nullptr);
    ASSERT_NE(capture, nullptr);
    GrabSetInput(capture, GRAB_INPUT_SCREEN, 0, nullptr);
    GrabSetOutput(capture, GRAB_OUTPUT_AVI);
    GrabSetAudioSource(capture, GRAB_AUDIO_NONE);
    GrabSetCaptureFrameRate(capture, 15, 1, 1);
    GrabSetAviVideoCodec(capture, fourcc);
    // The calls below report success as 1. An assertion failure here returns only from Record,
    // which is why the caller checks HasFatalFailure.
    ASSERT_EQ(GrabSetFileNameA(capture, path.c_str()), 1);
    ASSERT_EQ(GrabStartCapture(capture), 1) << GrabGetLastError(capture);
    // The screen is recorded for this 1.5 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    GrabStopCapture(capture);
    // Stopping does not wait for the file to be finished, so the state is polled until idle,
    // giving up after 30 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (GrabGetCaptureState(capture) != GRAB_STATE_IDLE && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(GrabGetCaptureState(capture), GRAB_STATE_IDLE);
    const int32_t error = GrabGetLastError(capture);
    GrabDestroyCapture(capture);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "capture error " << error;
}

TEST(CapturedSegment, EveryCompressorOfTheCaptureLibraryConverts) {
    struct Case {
        const char* what;
        int depth;
        uint32_t fourcc;
    };
    // The same compressor is tried at two screen depths, and each case gets its own X server at
    // that depth.
    for (const Case& c : {Case{"default lossless compressor", 24, GRAB_FOURCC('q', 'v', 's', 'c')},
                          Case{"MS Video 1, 16-bit screen", 16, GRAB_FOURCC('M', 'S', 'V', 'C')},
                          Case{"MS Video 1, 8-bit screen", 8, GRAB_FOURCC('M', 'S', 'V', 'C')}}) {
        SCOPED_TRACE(c.what);
        test::XvfbServer server(640, 480, c.depth);
        // DISPLAY points the capture library at this case's server only while the scope lasts.
        test::ScopedEnv display("DISPLAY", server.display());
        test::TempDir dir;
        const std::string avi = dir.file("1.avi");
        Record(avi, c.fourcc);
        // Any fatal failure inside Record stops the test here, before it tries to convert a
        // missing file.
        if (HasFatalFailure())
            return;

        const VideoFormat format{"PAL", 720, 576, 2};
        const RecordedSegment segment{avi, dir.file("1.mpg")};
        test::RecordingView view;
        ConvertSegment(segment, format, view);

        // Both status lines and messages are scanned, and any line containing "cannot" counts as a
        // conversion problem.
        for (const auto* lines : {&view.statuses, &view.messages})
            for (const auto& line : *lines)
                EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
        ASSERT_FALSE(view.percents.empty());
        EXPECT_EQ(view.percents.back(), 100);
        auto p = test::Probe(segment.mpg);
        EXPECT_EQ(p["video.codec_name"], "mpeg2video");
        EXPECT_EQ(p["video.display_aspect_ratio"], "4:3");
        // About the 1.5 s recorded; a loaded machine may start the capture late.
        const double seconds = std::stod(p["format.duration"]);
        EXPECT_GT(seconds, 0.8);
        EXPECT_LT(seconds, 2.5);
        // The view must receive one preview for each video packet in the output.
        EXPECT_EQ(view.previews, test::CountVideoPackets(segment.mpg));
    }
}

}  // namespace
}  // namespace slidora

// Conversions through libtvc on recordings in the capture library's formats, judged by FFmpeg's own
// tools and by dvdauthor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tvc.h"
#include "tvc_fixtures.h"
#include "tvc_harness.h"

namespace slidora::test {
namespace {

// ntsc selects a 720x480 picture at 30000/1001 frames per second, otherwise 720x576 at 25;
// readWithLsdvd also lists the authored title.
struct DvdCase {
    const char* name;
    ClipRecipe clip;
    bool ntsc;
    int32_t aspect;
    bool readWithLsdvd;
};

// Lets googletest name each case by its label instead of printing the struct's bytes.
void PrintTo(const DvdCase& c, std::ostream* os) {
    *os << c.name;
}

class DvdOutput : public ::testing::TestWithParam<DvdCase> {};

TEST_P(DvdOutput, PeersAcceptTheProgramStream) {
    const DvdCase& c = GetParam();
    TempDir dir;
    ConversionHarness h;
    // The same recording feeds both the video list and the sound list.
    const std::string input = Clip(c.clip);
    h.videoFiles = {input};
    h.audioFiles = {input};
    h.output = dir.file("out.mpg");
    h.ntsc = c.ntsc;
    h.aspect = c.aspect;
    ASSERT_EQ(h.run(), 1) << h.lastErrorText;
    EXPECT_EQ(h.lastError, 0) << h.lastErrorText;
    EXPECT_TRUE(h.errors.empty());

    // Probe's keys take the form section.field, e.g. video.width.
    auto p = Probe(h.output);
    EXPECT_NE(p["format.format_name"].find("mpeg"), std::string::npos);
    EXPECT_EQ(p["video.codec_name"], "mpeg2video");
    EXPECT_EQ(p["video.width"], "720");
    EXPECT_EQ(p["video.height"], c.ntsc ? "480" : "576");
    EXPECT_EQ(p["video.r_frame_rate"], c.ntsc ? "30000/1001" : "25/1");
    EXPECT_EQ(p["video.display_aspect_ratio"], c.aspect == TVC_ASPECT_16_9 ? "16:9" : "4:3");
    EXPECT_EQ(p["audio.codec_name"], "ac3");
    EXPECT_EQ(p["audio.sample_rate"], "48000");
    EXPECT_EQ(p["audio.channels"], "2");
    // The output must last as long as the clip, within 0.1 s.
    EXPECT_NEAR(std::stod(p["format.duration"]), c.clip.seconds, 0.1);

    const ToolResult authored = AuthorTitle(h.output, dir.file("dvd"), c.ntsc);
    EXPECT_EQ(authored.exitCode, 0) << authored.output;
    // Any error or warning line from dvdauthor fails the case, even when it exits with 0.
    EXPECT_EQ(authored.output.find("ERR:"), std::string::npos) << authored.output;
    EXPECT_EQ(authored.output.find("WARN:"), std::string::npos) << authored.output;
    if (c.readWithLsdvd) {
        const ToolResult listed = RunTool("lsdvd " + ShellQuote(dir.file("dvd")));
        // lsdvd shows the title's length to the millisecond.
        EXPECT_NE(listed.output.find("Title: 01, Length: 00:00:02.0"), std::string::npos) << listed.output;
    }
}

// Together the four cases cover both codecs, both standards, both aspects, sound and silence, and
// one odd 1366x768 source.
INSTANTIATE_TEST_SUITE_P(
    StandardsAndAspects, DvdOutput,
    ::testing::Values(
        DvdCase{"MsVideo1SoundNtsc43", {Codec::MsVideo1, 160, 120, 15, 2, true}, true, TVC_ASPECT_4_3, false},
        DvdCase{"X264OddSizeSoundNtsc169",
                {Codec::LosslessX264, 1366, 768, 10, 2, true},
                true,
                TVC_ASPECT_16_9,
                true},
        DvdCase{
            "MsVideo1SilentPal169", {Codec::MsVideo1, 320, 240, 15, 2, false}, false, TVC_ASPECT_16_9, false},
        DvdCase{
            "X264SilentPal43", {Codec::LosslessX264, 176, 144, 15, 2, false}, false, TVC_ASPECT_4_3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 10 s recording at 30 frames per second lasts 10 s at either output rate.
TEST(Timeline, FrameRateChangeKeepsTheDuration) {
    const std::string input = Clip({Codec::MsVideo1, 96, 72, 30, 10, false});
    for (bool ntsc : {true, false}) {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        TempDir dir;
        ConversionHarness h;
        h.videoFiles = {input};
        h.output = dir.file("out.mpg");
        h.ntsc = ntsc;
        ASSERT_EQ(h.run(), 1) << h.lastErrorText;
        // Ten seconds give 300 pictures at 29.97 frames per second (299.7 rounded) and 250 at 25.
        EXPECT_EQ(CountVideoPackets(h.output), ntsc ? 300 : 250);
        EXPECT_EQ(h.pictures, ntsc ? 300 : 250);
        EXPECT_NEAR(std::stod(Probe(h.output)["format.duration"]), 10.0, 0.1);
    }
}

// One second at 15 frames per second followed by two seconds at 30 make 3 s, which is 75 PAL
// frames whatever each source's own rate.
TEST(Timeline, SourcesFollowEachOther) {
    TempDir dir;
    ConversionHarness h;
    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 15, 1, false}),
                    Clip({Codec::MsVideo1, 96, 72, 30, 2, false})};
    h.output = dir.file("out.mpg");
    h.ntsc = false;
    ASSERT_EQ(h.run(), 1) << h.lastErrorText;
    EXPECT_EQ(CountVideoPackets(h.output), 75);
}

// A rate given for a file re-times its frames: 15 frames at 5 per second last 3 s.
TEST(Timeline, SourceRateRetimesAFile) {
    TempDir dir;
    ConversionHarness h;
    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 15, 1, false})};
    // A rate of 5 makes the 15 frames last 3 s, hence 75 frames at 25 per second.
    h.fileRate = 5;
    h.output = dir.file("out.mpg");
    h.ntsc = false;
    ASSERT_EQ(h.run(), 1) << h.lastErrorText;
    EXPECT_EQ(CountVideoPackets(h.output), 75);
}

// The picture keeps its proportions: bars at the sides of a 4:3 picture in 16:9, above and below a 16:9
// picture in 4:3.
TEST(Geometry, PillarAndLetterBoxes) {
    struct Case {
        int width, height;
        int32_t aspect;
        bool pillar;
    };
    // 320x240 is 4:3 and goes into a 16:9 frame; 320x180 is 16:9 and goes into a 4:3 frame.
    for (const Case& c : {Case{320, 240, TVC_ASPECT_16_9, true}, Case{320, 180, TVC_ASPECT_4_3, false}}) {
        SCOPED_TRACE(c.pillar ? "pillar box" : "letter box");
        TempDir dir;
        ConversionHarness h;
        h.videoFiles = {Clip({Codec::MsVideo1, c.width, c.height, 15, 1, false, "color=c=white"})};
        h.output = dir.file("out.mpg");
        h.ntsc = false;
        h.aspect = c.aspect;
        ASSERT_EQ(h.run(), 1) << h.lastErrorText;
        const auto rgb = DecodeRgb(h.output, 0.5, 720, 576);
        ASSERT_FALSE(rgb.empty());
        // A 4:3 picture in a 16:9 frame fills the middle 3/4 of the width; a 16:9 picture in 4:3, 3/4 of
        // the height.
        const int barX = c.pillar ? 60 : 360, barY = c.pillar ? 288 : 50;
        const int inX = c.pillar ? 120 : 360, inY = c.pillar ? 288 : 110;
        EXPECT_LT(PixelAt(rgb, 720, barX, barY).g, 40);
        // The mirrored bar point on the other side: (659, 287) for the pillar box, (719, 525) for
        // the letter box.
        EXPECT_LT(PixelAt(rgb, 720, 719 - (c.pillar ? 60 : 0), 575 - (c.pillar ? 288 : 50)).g, 40);
        EXPECT_GT(PixelAt(rgb, 720, inX, inY).g, 215);
        EXPECT_GT(PixelAt(rgb, 720, 360, 288).g, 215);

        // The preview keeps the display proportions too: a 16:9 frame in a 16:9 canvas fills it.
        const uint32_t centre = h.preview[size_t(h.previewHeight / 2) * h.previewWidth + h.previewWidth / 2];
        EXPECT_EQ(centre >> 24, 0xFFu) << "opaque";
        EXPECT_GT(centre & 0xFF, 200u);
    }
}

TEST(Stills, BitmapsOfEveryDepthAndRowOrder) {
    // A bitmap read with the wrong row order would swap the bright top and the dark bottom checked
    // below.
    for (int bits : {8, 24, 32})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            TempDir dir;
            ConversionHarness h;
            h.stills = {TopWhiteBitmap(36, 24, bits, topDown)};
            // 0.2 s at 25 frames per second is 5 frames.
            h.stillRate = 5;  // 0.2 s
            h.output = dir.file("out.mpg");
            h.ntsc = false;
            ASSERT_EQ(h.run(), 1) << h.lastErrorText;
            EXPECT_EQ(CountVideoPackets(h.output), 5);
            const auto rgb = DecodeRgb(h.output, 0, 720, 576);
            ASSERT_FALSE(rgb.empty());
            EXPECT_GT(PixelAt(rgb, 720, 360, 100).g, 215);
            EXPECT_LT(PixelAt(rgb, 720, 360, 470).g, 40);
        }
}

TEST(Stills, ShownForTheGivenTimeFromACopyTakenAtHandOver) {
    TempDir dir;
    ConversionHarness h;
    h.stills = {TopWhiteBitmap(720, 480, 32, false)};
    // The harness draws over the bitmap after handing it in; 2.5 s into the output the top is
    // still white and the bottom dark, so the library works from its own copy.
    h.scribbleOverStill = true;
    h.stillRate = 1.0 / 3.0;
    h.output = dir.file("out.mpg");
    ASSERT_EQ(h.run(), 1) << h.lastErrorText;
    // One still at a third of a frame per second lasts 3 s; 90 packets and a 720x480 decode mean
    // this run produces NTSC output.
    EXPECT_EQ(CountVideoPackets(h.output), 90);
    EXPECT_NEAR(std::stod(Probe(h.output)["format.duration"]), 3.0, 0.1);
    const auto rgb = DecodeRgb(h.output, 2.5, 720, 480);
    ASSERT_FALSE(rgb.empty());
    EXPECT_GT(PixelAt(rgb, 720, 360, 60).g, 215);
    EXPECT_LT(PixelAt(rgb, 720, 360, 420).g, 40);
}

TEST(Sound, ResampledFromTheRecordingOrSilence) {
    TempDir dir;
    const std::string withSound = Clip({Codec::MsVideo1, 96, 72, 15, 2, true});
    const std::string silent = Clip({Codec::MsVideo1, 96, 72, 15, 2, false});
    for (const auto& [input, loud] : {std::pair{withSound, true}, std::pair{silent, false}}) {
        ConversionHarness h;
        h.videoFiles = {input};
        h.audioFiles = {input};
        h.output = dir.file(loud ? "loud.mpg" : "silent.mpg");
        ASSERT_EQ(h.run(), 1) << h.lastErrorText;
        EXPECT_TRUE(h.errors.empty());
        const double volume = MeanVolume(h.output);
        if (loud) {
            // A mean volume above -30 dB counts as sound and below -80 dB as silence.
            EXPECT_GT(volume, -30);
        } else {
            EXPECT_LT(volume, -80);
        }
        // The sound lasts as long as the picture: 2 s at 48 kHz, rounded up to whole AC-3 frames.
        EXPECT_GE(h.audioSamples, 96000 - 1536);
        EXPECT_LE(h.audioSamples, 96000 + 1536);
    }
}

TEST(Progress, ReachesTheListTotalsAndTellsEveryStage) {
    TempDir dir;
    const std::string input = Clip({Codec::MsVideo1, 160, 120, 15, 2, true});
    TvcListHandle v = TvcListCreate(), a = TvcListCreate();
    TvcListAdd(v, input.c_str(), TVC_LIST_VIDEO, 0, 0);
    TvcListAdd(a, input.c_str(), TVC_LIST_AUDIO, 0, 0);
    const int64_t frames = TvcListGetFrameCount(v), samples = TvcListGetSampleCount(a);
    TvcListFree(v);
    TvcListFree(a);
    // Two seconds at 15 frames per second give 30 frames; 88200 samples match 2 s at 44100 Hz.
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(samples, 88200);

    ConversionHarness h;
    h.videoFiles = {input};
    h.audioFiles = {input};
    h.output = dir.file("out.mpg");
    ASSERT_EQ(h.run(), 1) << h.lastErrorText;
    // At least a preparing, a frames and a done report.
    ASSERT_GE(h.progress.size(), 3u);
    EXPECT_EQ(h.progress.front().status, TVC_PROGRESS_PREPARING);
    EXPECT_EQ(h.progress.back().status, TVC_PROGRESS_DONE);
    int64_t last = 0;
    for (const auto& r : h.progress) {
        EXPECT_GE(r.frames, last);
        last = r.frames;
    }
    // The last frames report, the one just before done, must reach the list totals exactly.
    const ProgressReport& final = h.progress[h.progress.size() - 2];
    EXPECT_EQ(final.status, TVC_PROGRESS_FRAMES);
    EXPECT_EQ(final.frames, frames);
    EXPECT_EQ(final.samples, samples);
}

TEST(Abort, FromAnotherThread) {
    TempDir dir;
    ConversionHarness h;
    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 30, 10, false})};
    h.output = dir.file("out.mpg");
    std::atomic<TvcHandle> running{nullptr};
    h.duringConversion = [&](TvcHandle c) { running = c; };
    // Polls every millisecond for up to 30 s until the callback publishes the running handle, then
    // aborts from this second thread.
    std::thread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!running && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (running)
            TvcAbort(running);
    });
    EXPECT_EQ(h.run(), 0);
    stopper.join();
    EXPECT_EQ(h.lastError, TVC_ERR_ABORTED);
    // Fewer than all 300 pictures were made, and the half-written output was removed.
    EXPECT_LT(h.pictures, 300);
    EXPECT_FALSE(std::filesystem::exists(h.output));
}

TEST(Abort, StopsAndLeavesNoFile) {
    TempDir dir;
    ConversionHarness h;
    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 30, 10, false})};
    h.output = dir.file("out.mpg");
    // The harness aborts at frame 5; the limit of 20 lets a few more pictures through before the
    // stop.
    h.abortAtFrame = 5;
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.lastError, TVC_ERR_ABORTED);
    EXPECT_LT(h.pictures, 20);
    EXPECT_FALSE(std::filesystem::exists(h.output));
}

// Bad input: reported through the error callback and TvcGetError, never a crash or a hang.
struct BadCase {
    // arrange sets up the inputs, reply is the harness's answer to the error callback, and
    // outputMade says whether a file must remain.
    const char* name;
    std::function<void(ConversionHarness&, const TempDir&)> arrange;
    int32_t reply;
    int32_t expectedError;
    bool outputMade;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Copies a good 2 s clip with sound and cuts it to 60 % of its bytes.
std::string Truncated(const TempDir& dir) {
    const std::string whole = Clip({Codec::MsVideo1, 96, 72, 15, 2, true});
    const std::string cut = dir.file("cut.avi");
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 6 / 10);
    return cut;
}

std::string Written(const TempDir& dir, const char* name, const std::string& content) {
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(dir.file(name)) << content;
    return dir.file(name);
}

TEST_P(BadInput, IsReportedAndTheCallReturns) {
    const BadCase& c = GetParam();
    TempDir dir;
    ConversionHarness h;
    h.output = dir.file("out.mpg");
    h.errorReply = c.reply;
    c.arrange(h, dir);
    // run returns 1 only when the conversion left an output file.
    EXPECT_EQ(h.run(), c.outputMade ? 1 : 0);
    ASSERT_FALSE(h.errors.empty());
    // The first error the callback saw must be the expected one, with its text shown on failure.
    EXPECT_EQ(h.errors.front(), c.expectedError) << h.errorTexts.front();
    EXPECT_EQ(h.lastError, c.expectedError);
    EXPECT_FALSE(h.lastErrorText.empty());
    EXPECT_EQ(std::filesystem::is_regular_file(h.output), c.outputMade);
    if (c.outputMade) {
        EXPECT_EQ(Probe(h.output)["video.codec_name"], "mpeg2video");
    }
}

// Missing, unreadable and folder inputs fail to open; a sound-only file has no video stream; a
// truncated file goes on or stops by the reply given; bad sound becomes silence; a bad output path
// fails; no input at all has no video.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadCase{"MissingFile",
                [](ConversionHarness& h, const TempDir& d) { h.videoFiles = {d.file("nowhere.avi")}; },
                TVC_REPLY_CONTINUE, TVC_ERR_OPEN_INPUT, false},
        BadCase{"TextFile",
                [](ConversionHarness& h, const TempDir& d) {
                    h.videoFiles = {Written(d, "notes.avi", "not a recording\n")};
                },
                TVC_REPLY_CONTINUE, TVC_ERR_OPEN_INPUT, false},
        BadCase{"EmptyFile",
                [](ConversionHarness& h, const TempDir& d) { h.videoFiles = {Written(d, "empty.avi", "")}; },
                TVC_REPLY_CONTINUE, TVC_ERR_OPEN_INPUT, false},
        BadCase{"Folder", [](ConversionHarness& h, const TempDir& d) { h.videoFiles = {d.path()}; },
                TVC_REPLY_CONTINUE, TVC_ERR_OPEN_INPUT, false},
        BadCase{"SoundOnly",
                [](ConversionHarness& h, const TempDir& d) {
                    const std::string wav = d.file("tone.wav");
                    // One second of sine tone in a WAV file: a readable file with sound and no
                    // picture.
                    RunTool("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 " + ShellQuote(wav));
                    h.videoFiles = {wav};
                },
                TVC_REPLY_CONTINUE, TVC_ERR_NO_VIDEO_STREAM, false},
        BadCase{"TruncatedGoesOn",
                [](ConversionHarness& h, const TempDir& d) { h.videoFiles = h.audioFiles = {Truncated(d)}; },
                TVC_REPLY_CONTINUE, TVC_ERR_TRUNCATED, true},
        BadCase{"TruncatedStops",
                [](ConversionHarness& h, const TempDir& d) { h.videoFiles = h.audioFiles = {Truncated(d)}; },
                TVC_REPLY_ABORT, TVC_ERR_TRUNCATED, false},
        BadCase{"UnreadableSoundBecomesSilence",
                [](ConversionHarness& h, const TempDir& d) {
                    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 15, 1, false})};
                    h.audioFiles = {Written(d, "nosound.mp3", "garbage")};
                },
                TVC_REPLY_CONTINUE, TVC_ERR_AUDIO_INPUT, true},
        BadCase{"OutputFolderMissing",
                [](ConversionHarness& h, const TempDir& d) {
                    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 15, 1, false})};
                    h.output = d.file("missing/out.mpg");
                },
                TVC_REPLY_CONTINUE, TVC_ERR_OUTPUT, false},
        BadCase{"OutputIsAFolder",
                [](ConversionHarness& h, const TempDir& d) {
                    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 15, 1, false})};
                    h.output = d.path();
                },
                TVC_REPLY_CONTINUE, TVC_ERR_OUTPUT, false},
        BadCase{"NoPictureAtAll", [](ConversionHarness&, const TempDir&) {}, TVC_REPLY_CONTINUE,
                TVC_ERR_NO_VIDEO, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace slidora::test

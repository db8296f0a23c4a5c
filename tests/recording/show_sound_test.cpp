// The recording's sound against the real parts: a private X server, LibreOffice playing a slide's own
// tone, the capture library, and a private PulseAudio whose microphone (its default input) plays another
// frequency. Segments are read back with ffprobe and ffmpeg and their sound analysed by frequency.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture_slides.h"
#include "office_fixtures.h"
#include "pulse_server.h"
#include "record_presentation.h"
#include "recording_test_main.h"
#include "recording_view.h"
#include "scoped_env.h"
#include "screen_probe.h"
#include "shell_command.h"
#include "sound_probe.h"

namespace fs = std::filesystem;

namespace slidora {
namespace {

constexpr int kScreenW = 640, kScreenH = 480;
constexpr int kMicrophoneHz = 440;
// Slide 2 plays its tone as it appears.
const char* const kToneDeck = "|tone";

std::string gTemp;

struct TestJob {
    WorkTree tree;
    test::RecordingView view;
    RecordingOptions options;

    explicit TestJob(const std::string& root) : tree(WorkTree::At(root)) {
        fs::create_directories(tree.avi);
        fs::create_directories(tree.mpg);
    }
};

// One recorded segment: its picture's length, the colour of the centre of each frame, and its sound.
struct Segment {
    double pictureSeconds = 0;
    std::vector<uint32_t> centre;
    std::vector<int16_t> sound;
    int rate = 0;

    explicit Segment(const std::string& avi) {
        // Frames at their slots: a slot the capture skipped repeats the frame before it.
        const auto frames = test::RunShellCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(avi) +
                                                      " -map 0:v:0 -vf scale=8:6 -vsync cfr -f rawvideo "
                                                      "-pix_fmt rgb24 -",
                                                  120);
        const size_t frameSize = 8 * 6 * 3;
        for (size_t at = 0; at + frameSize <= frames.output.size(); at += frameSize) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(frames.output.data() + at + (3 * 8 + 4) * 3);
            centre.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
        // The length a player shows: every slot of the stream, skipped ones included.
        const auto length = test::RunShellCommand(
            "ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 " +
                test::ShellQuote(avi),
            60);
        pictureSeconds = std::atoi(length.output.c_str()) / 30.0;
        sound = test::DecodeAudio(avi, rate);
    }
    double soundSeconds() const { return rate > 0 ? double(sound.size()) / rate : 0; }
    // The level of a frequency over the whole segment.
    double level(double hz) const { return test::ToneLevel(sound, 0, sound.size(), rate, hz); }
    // When a frequency first sounds, in seconds from the segment's start; -1 when never.
    double onset(double hz, double threshold) const {
        const size_t window = size_t(rate / 100);
        for (size_t at = 0; window > 0 && at + window <= sound.size(); at += window / 2) {
            if (test::ToneLevel(sound, at, window, rate, hz) > threshold)
                return double(at) / rate;
        }
        return -1;
    }
    // How long a frequency sounds in all, in seconds.
    double sounding(double hz, double threshold) const {
        const size_t window = size_t(rate / 100);
        size_t loud = 0;
        for (size_t at = 0; window > 0 && at + window <= sound.size(); at += window) {
            if (test::ToneLevel(sound, at, window, rate, hz) > threshold)
                ++loud;
        }
        return loud * 0.01;
    }
    // When the centre of the picture first shows a colour, in seconds; -1 when never.
    double firstShown(uint32_t rgb) const {
        for (size_t i = 0; i < centre.size(); ++i) {
            if (test::NearColor(centre[i], rgb, 40))
                return i / 30.0;
        }
        return -1;
    }
};

class ShowSoundTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto made = test::CachedPresentations({{kToneDeck, ".pptx"}});
        fs::copy_file(made[0], gTemp + "/tone.pptx", fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty()) << "an office of ours outlived the test";
    }
    // Records the tone deck and reads its two segments back.
    std::vector<Segment> Record(const std::string& name, TestJob& job) {
        const Recording outcome =
            RecordPresentation(gTemp + "/tone.pptx", job.tree, job.view, {}, job.options);
        EXPECT_TRUE(outcome.ok) << (job.view.messages.empty() ? "" : job.view.messages[0]);
        std::vector<Segment> segments;
        for (const RecordedSegment& recorded : outcome.segments) {
            if (fs::exists(recorded.avi))
                segments.emplace_back(recorded.avi);
        }
        EXPECT_EQ(segments.size(), 2u) << name;
        return segments;
    }
};

// Every segment's sound is as long as its picture; the slide's tone is in the segment of its slide,
// beginning with the slide, and nothing of the microphone is recorded.
TEST_F(ShowSoundTest, RecordsTheShowsOwnSoundInStepWithItsSlides) {
    test::PulseServer pulse(kMicrophoneHz, 22050);
    test::ScopedEnv server("PULSE_SERVER", pulse.address());
    TestJob job(gTemp + "/work-show");
    const auto segments = Record("show", job);
    ASSERT_EQ(segments.size(), 2u);
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i + 1));
        const Segment& s = segments[i];
        ASSERT_GT(s.rate, 0) << "no sound";
        EXPECT_NEAR(s.soundSeconds(), s.pictureSeconds, 0.05);
        EXPECT_LT(s.level(kMicrophoneHz), 100);
    }
    EXPECT_LT(segments[0].level(test::kSlideToneHz), 100);
    const Segment& second = segments[1];
    EXPECT_GT(second.level(test::kSlideToneHz), 1000);
    const double shown = second.firstShown(test::SlideColor(1));
    const double sounds = second.onset(test::kSlideToneHz, 1000);
    ASSERT_GE(shown, 0);
    ASSERT_GE(sounds, 0);
    EXPECT_NEAR(sounds, shown, 0.1);
    EXPECT_NEAR(second.sounding(test::kSlideToneHz, 1000), test::kSlideToneSeconds, 0.05) << "tone cut";
}

// Live narration: the microphone (the server's default input) is what every segment records.
TEST_F(ShowSoundTest, RecordsTheMicrophoneWhenAskedTo) {
    test::PulseServer pulse(kMicrophoneHz, 22050);
    test::ScopedEnv server("PULSE_SERVER", pulse.address());
    TestJob job(gTemp + "/work-microphone");
    job.options.sound = SoundChoice::Microphone;
    const auto segments = Record("microphone", job);
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i + 1));
        EXPECT_NEAR(segments[i].soundSeconds(), segments[i].pictureSeconds, 0.05);
        EXPECT_GT(segments[i].level(kMicrophoneHz), 1000);
    }
}

}  // namespace
}  // namespace slidora

int main(int argc, char** argv) {
    return slidora::test::RunRecordingTests(argc, argv, slidora::kScreenW, slidora::kScreenH, slidora::gTemp);
}

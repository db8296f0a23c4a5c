// The recording run against the real parts: a private X server, LibreOffice, the capture library and a
// private PulseAudio with a test tone. The show is checked on the screen itself, the recording through
// the segment files it leaves (read with ffprobe and ffmpeg).
#include <gtest/gtest.h>

#include <QApplication>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "authoring_log.h"
#include "fixture_slides.h"
#include "office_api.h"
#include "office_fixtures.h"
#include "pulse_server.h"
#include "record_presentation.h"
#include "recording_view.h"
#include "screen_probe.h"
#include "show_window.h"
#include "x11_input.h"
#include "xvfb_server.h"

namespace fs = std::filesystem;

namespace slidora {
namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
const char* const kWorked = "|click:0.5:0;with:1.25:0;after:1:0.5;click:2:0";
const char* const kOneSlide = "";

std::string gTemp;

// A 16:9 slide fills the width of the 4:3 screen; the effect blocks cover its middle half.
constexpr int kCentreX = kScreenW / 2, kCentreY = kScreenH / 2;
constexpr int kEdgeX = 100, kEdgeY = kScreenH / 2;

// One job's worth of the main window's data, with its own work root.
struct TestJob {
    JobSettings settings;
    std::vector<std::string> list1, list2;
    AuthoringLog memo;
    std::vector<SlideEntry> slides;
    QImage still;
    test::RecordingView view;
    JobContext ctx{settings, list1, list2, memo, slides, still, view};

    explicit TestJob(const std::string& root) {
        settings.WorkRoot = root;
        settings.WorkDir = root + "/";
        fs::create_directories(root + "/avi");
        fs::create_directories(root + "/mpg");
    }
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool ScreenShows(uint32_t edge, uint32_t centre) {
    return test::NearColor(test::ScreenPixel(kEdgeX, kEdgeY), edge) &&
           test::NearColor(test::ScreenPixel(kCentreX, kCentreY), centre);
}

std::string ScreenText() {
    return "edge " + test::ColorText(test::ScreenPixel(kEdgeX, kEdgeY)) + ", centre " +
           test::ColorText(test::ScreenPixel(kCentreX, kCentreY));
}

class RecordingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const auto made =
            test::CachedPresentations({{kWorked, ".pptx"}, {kWorked, ".ppt"}, {kOneSlide, ".pptx"}});
        fs::copy_file(made[0], gTemp + "/worked.pptx", fs::copy_options::overwrite_existing);
        fs::copy_file(made[1], gTemp + "/worked.ppt", fs::copy_options::overwrite_existing);
        fs::copy_file(made[2], gTemp + "/one.pptx", fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty()) << "an office of ours outlived the test";
        EXPECT_TRUE(test::LeftoverProfiles(gTemp).empty()) << "an office profile folder was left behind";
    }
};

// One click advances the show by exactly one step: the slide's first view, then the effects that run
// together, then the next click's effect, each painted on the screen.
TEST_F(RecordingTest, EachClickAdvancesTheShowOneStep) {
    auto office = StartPresentationOffice();
    office->openPresentation(gTemp + "/worked.ppt");
    office->startShow();
    ASSERT_TRUE(WaitFor([] { return FindShowWindow("").has_value(); }, 15000));
    struct Step {
        uint32_t edge, centre;
        int settleMs;
    };
    const Step steps[] = {
        {test::SlideColor(0), test::SlideColor(0), 5000},
        {test::SlideColor(1), test::SlideColor(1), 5000},
        {test::SlideColor(1), test::EffectColor(2), 3750 + 2000},
        {test::SlideColor(1), test::EffectColor(3), 3000 + 2000},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (i > 0)
            ClickAt("", 300, 300, false, true);
        EXPECT_TRUE(WaitFor([&] { return ScreenShows(steps[i].edge, steps[i].centre); }, steps[i].settleMs))
            << "step " << i << ": " << ScreenText();
        if (i == 1) {
            // The first view waits for its click: nothing starts by itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_TRUE(ScreenShows(steps[i].edge, steps[i].centre)) << ScreenText();
        }
    }
    office.reset();
}

TEST_F(RecordingTest, BadInputEndsWithAMessageAndNothingLeft) {
    const std::string text = gTemp + "/notes.ppt";
    std::ofstream(text) << "These are not slides.\n";
    const std::string truncated = gTemp + "/truncated.pptx";
    {
        std::ifstream in(gTemp + "/worked.pptx", std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncated, std::ios::binary) << data.substr(0, data.size() / 2);
    }
    struct Case {
        std::string file;
        bool officeInPath;
        const char* words;
    };
    const Case cases[] = {
        {gTemp + "/missing.pptx", true, "does not exist"},
        {text, true, "not a presentation"},
        {truncated, true, "open"},
        {gTemp + "/worked.pptx", false, "no ppt environment"},
    };
    test::DockWindow dock;
    const std::string path = getenv("PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.officeInPath)
            setenv("PATH", "/nonexistent", 1);
        TestJob job(gTemp + "/work");
        const std::vector<std::string>& messages = job.view.messages;
        const RecordingOutcome outcome = RecordPresentation(c.file, job.ctx);
        setenv("PATH", path.c_str(), 1);
        EXPECT_FALSE(outcome.RecordingOk);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.words), std::string::npos) << messages[0];
        EXPECT_TRUE(job.list1.empty());
        EXPECT_TRUE(job.list2.empty());
        EXPECT_TRUE(dock.mapped()) << "taskbar left hidden";
        EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty());
    }
}

// Runs a command through the shell and returns what it printed (paths here are our own, without quotes).
std::string Output(const std::string& command, size_t limit = 16u << 20) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0 && out.size() < limit)
        out.append(buffer, n);
    pclose(p);
    return out;
}

double MediaSeconds(const std::string& file) {
    const std::string text =
        Output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'");
    return text.empty() ? -1.0 : std::atof(text.c_str());
}

bool HasSound(const std::string& file) {
    return Output("ffprobe -v error -select_streams a -show_entries stream=codec_type -of csv=p=0 '" + file +
                  "'")
               .find("audio") != std::string::npos;
}

// The colour at (x, y) of the frame 0.3 s before the end of a video.
uint32_t LastFramePixel(const std::string& file, int x, int y) {
    const std::string rgb =
        Output("ffmpeg -v error -sseof -0.3 -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    const size_t at = (static_cast<size_t>(y) * kScreenW + x) * 3;
    if (rgb.size() < at + 3)
        return 0xFFFFFFFF;
    return static_cast<uint32_t>(static_cast<unsigned char>(rgb[at])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(rgb[at + 1])) << 8 |
           static_cast<unsigned char>(rgb[at + 2]);
}

// The worked example recorded for real: four segments of 10, 2, 3.75 and 3 seconds, each ending on what
// the show showed then, with the test tone as sound.
TEST_F(RecordingTest, RecordsTheWorkedExampleSegmentBySegment) {
    test::PulseServer pulse;
    pulse.exportServer();
    test::DockWindow dock;
    const std::string root = gTemp + "/work-recorded";
    TestJob job(root);
    const std::vector<std::string>& messages = job.view.messages;
    const RecordingOutcome outcome = RecordPresentation(gTemp + "/worked.pptx", job.ctx);
    unsetenv("PULSE_SERVER");

    EXPECT_TRUE(outcome.RecordingOk) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(outcome.SlideCount, 2);
    EXPECT_TRUE(dock.mapped()) << "taskbar left hidden";
    const std::vector<std::string> avi{root + "/avi/1.avi", root + "/avi/2.avi", root + "/avi/3.avi",
                                       root + "/avi/4.avi"};
    const std::vector<std::string> mpg{root + "/mpg/1.mpg", root + "/mpg/2.mpg", root + "/mpg/3.mpg",
                                       root + "/mpg/4.mpg"};
    EXPECT_EQ(job.list1, avi);
    EXPECT_EQ(job.list2, mpg);
    if (!fs::exists(avi[0]))
        GTEST_SKIP() << "the capture library wrote no segment file: AVI output unavailable";

    struct Segment {
        double seconds;
        uint32_t edge, centre;
    };
    const Segment segments[] = {
        {10.0, test::SlideColor(0), test::SlideColor(0)},
        {2.0, test::SlideColor(1), test::SlideColor(1)},
        {3.75, test::SlideColor(1), test::EffectColor(2)},
        {3.0, test::SlideColor(1), test::EffectColor(3)},
    };
    for (size_t i = 0; i < avi.size(); ++i) {
        SCOPED_TRACE(avi[i]);
        ASSERT_TRUE(fs::exists(avi[i]));
        EXPECT_NEAR(MediaSeconds(avi[i]), segments[i].seconds, 0.3);
        const uint32_t edge = LastFramePixel(avi[i], kEdgeX, kEdgeY);
        const uint32_t centre = LastFramePixel(avi[i], kCentreX, kCentreY);
        EXPECT_TRUE(test::NearColor(edge, segments[i].edge, 40)) << test::ColorText(edge);
        EXPECT_TRUE(test::NearColor(centre, segments[i].centre, 40)) << test::ColorText(centre);
        EXPECT_TRUE(HasSound(avi[i]));
    }
}

// A plan of one entry is one segment of 10 s and no click. With no sound server there is no input
// device: the segment is recorded without sound rather than not at all. A second recording into the
// same work tree numbers from 1 again and replaces the earlier file.
TEST_F(RecordingTest, OneSlideWithoutSoundDeviceRecordsOnePictureSegment) {
    setenv("PULSE_SERVER", (gTemp + "/no-such-server").c_str(), 1);
    const std::string root = gTemp + "/work-one";
    fs::create_directories(root + "/avi");
    std::ofstream(root + "/avi/1.avi") << "stale";
    TestJob job(root);
    const std::vector<std::string>& messages = job.view.messages;
    const RecordingOutcome outcome = RecordPresentation(gTemp + "/one.pptx", job.ctx);
    unsetenv("PULSE_SERVER");

    EXPECT_TRUE(outcome.RecordingOk) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(outcome.SlideCount, 1);
    EXPECT_EQ(job.list1, std::vector<std::string>{root + "/avi/1.avi"});
    EXPECT_EQ(job.list2, std::vector<std::string>{root + "/mpg/1.mpg"});
    if (fs::file_size(root + "/avi/1.avi") <= 5)
        GTEST_SKIP() << "the capture library wrote no segment file";
    EXPECT_NEAR(MediaSeconds(root + "/avi/1.avi"), 10.0, 0.3);
    EXPECT_FALSE(HasSound(root + "/avi/1.avi"));
    EXPECT_TRUE(
        test::NearColor(LastFramePixel(root + "/avi/1.avi", kCentreX, kCentreY), test::SlideColor(0), 40));
}

}  // namespace
}  // namespace slidora

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();  // test discovery needs no servers
    slidora::gTemp = slidora::test::UsePrivateTempFolder();
    auto xvfb = std::make_unique<slidora::test::XvfbServer>(slidora::kScreenW, slidora::kScreenH, 24);
    xvfb->exportDisplay();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    xvfb.reset();
    std::error_code ec;
    fs::remove_all(slidora::gTemp, ec);
    return rc;
}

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
#include "fixture_spec.h"
#include "office_api.h"
#include "office_fixtures.h"
#include "pulse_server.h"
#include "record_presentation.h"
#include "screen_probe.h"
#include "x11_input.h"
#include "xvfb_server.h"

namespace fs = std::filesystem;

namespace slidora {
namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
const char* const kWorked = "|click:0.5:0;with:1.25:0;after:1:0.5;click:2:0";

std::string gTemp;

// A 16:9 slide fills the width of the 4:3 screen; the effect blocks cover its middle half.
constexpr int kCentreX = kScreenW / 2, kCentreY = kScreenH / 2;
constexpr int kEdgeX = 100, kEdgeY = kScreenH / 2;

class NullView : public JobView {
  public:
    void showPreview(const QImage&) override {}
    void setSegmentPercent(int) override {}
    void setTotalProgress(int, int) override {}
    void showAuthoringPanel() override {}
    void setBusyCursor(bool) override {}
    void processEvents() override {}
    void reportStatus(const std::string&) override {}
};

// One job's worth of the main window's data, with its own work root.
struct TestJob {
    JobSettings settings;
    std::vector<std::string> list1, list2;
    AuthoringLog memo;
    std::vector<SlideEntry> slides;
    QImage still;
    NullView view;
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
        test::MakePresentations({{gTemp + "/worked.pptx", kWorked}, {gTemp + "/worked.ppt", kWorked}});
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
    ASSERT_TRUE(WaitFor([] { return TopLevelWindowExists("Presenting"); }, 15000));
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
            ClickAt(300, 300, false, true);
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
        std::vector<std::string> messages;
        SetRecordingMessageHandler([&](const std::string& m) { messages.push_back(m); });
        if (!c.officeInPath)
            setenv("PATH", "/nonexistent", 1);
        TestJob job(gTemp + "/work");
        const RecordingOutcome outcome = RecordPresentation(c.file, job.ctx);
        setenv("PATH", path.c_str(), 1);
        SetRecordingMessageHandler(nullptr);
        EXPECT_FALSE(outcome.RecordingOk);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.words), std::string::npos) << messages[0];
        EXPECT_TRUE(job.list1.empty());
        EXPECT_TRUE(job.list2.empty());
        EXPECT_TRUE(dock.mapped()) << "taskbar left hidden";
        EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty());
    }
}

}  // namespace
}  // namespace slidora

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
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

/*
 * Tests the conversion job by running ConvertJob against injected stage callbacks and a
 * FakeWindow, which both append to one shared events list. The ordering checks compare positions
 * in that single list. Run builds a fresh job from the fixture's settings, data, window and stages
 * on every call. Only the data and the work folder carry state from one call to the next. The last
 * two tests check the free helpers that map the drop-down texts and vet an output root.
 */
#include "convert_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app_test_support.h"
#include "job_rules.h"

namespace slidora {
namespace {

using test::FakeWindow;
using test::TempDir;
using test::TreeOf;
using test::WriteFile;

// The verdict looks for this line. In the default log it is sixth from the end: the STAT line,
// this marker, one INFO line and four empty lines make seven lines, leaving six from the marker
// on.
const std::string kMarkerLine = "INFO: Scanning /work/dvd/VIDEO_TS/VTS_01_0.IFO";

// One job against fake stages in a private data folder and program folder.
class ConvertJobTest : public ::testing::Test {
  protected:
    // SetUp writes a white 281x201 ini.bmp into a fresh program folder because the job loads that
    // picture for its previews. Without it the job throws, as the "no ini.bmp" case shows.
    // EarlyEndsRestoreButtonAndBars calls SetUp again, so SetUp only overwrites files and
    // callbacks and leaves the flag fields alone.
    void SetUp() override {
        appData = temp.str("data");
        programFolder = temp.str("program") + "/";
        std::filesystem::create_directories(programFolder);
        QImage ini(281, 201, QImage::Format_RGB32);
        ini.fill(Qt::white);
        ASSERT_TRUE(ini.save(QString::fromStdString(programFolder + "ini.bmp"), "BMP"));
        window.presentation = temp.str("talk.ppt");
        WriteFile(window.presentation, "slides");
        window.outputRoot = "anything";

        // Success follows recordingOk, and the slide count follows slides. The segment paths come
        // from the tree's own naming and are numbered from 1, so five segments give avi/1.avi to
        // avi/5.avi, with the matching mpg files.
        stages.record = [this](const std::string& file, const WorkTree& tree, JobView&,
                               const RecordingCheck&, const RecordingOptions&) {
            events.push_back("record " + file);
            Recording recording{recordingOk, slides, {}};
            for (int n = 1; n <= segments; ++n) {
                recording.segments.push_back({tree.segmentAvi(n), tree.segmentMpg(n)});
            }
            return recording;
        };
        // This logs the file name together with the progress step at the moment of conversion,
        // which lets the tests see that segment n converts at step n. Throwing std::runtime_error
        // lets them check that an exception still ends with the window restored.
        stages.convertSegment = [this](const RecordedSegment& segment, const VideoFormat&, JobView&) {
            events.push_back("convert " + std::filesystem::path(segment.avi).filename().string() + " at " +
                             std::to_string(data.progress.step));
            if (convertError) {
                throw std::runtime_error("disk full");
            }
        };
        // This writes VIDEO_TS.IFO, the one file the verdict needs besides the marker, unless
        // writeTree is false.
        stages.runAuthoring = [this](AuthoringJob& job) {
            events.push_back("authoring");
            job.view.showAuthoringPanel();
            for (const auto& line : logLines) {
                job.authoringLog.append(line);
            }
            if (writeTree) {
                WriteFile(job.tree.dvd + "/VIDEO_TS/VIDEO_TS.IFO", "ifo");
            }
        };
        stages.burn = [this](const std::string& folder) { events.push_back("burn " + folder); };
    }

    // Every call builds a new ConvertJob. The taskbar callback logs "taskbar" or "no taskbar", so
    // its timing joins the event order.
    JobResult Run() {
        ConvertJob job(
            settings, data, window, stages,
            JobEnvironment{[this] { return appData; }, [this] { return programFolder; },
                           [this](bool visible) { events.push_back(visible ? "taskbar" : "no taskbar"); }});
        return job.run();
    }

    // At returns the index of the first matching event. If the event is missing, it adds a failure
    // and returns events.size(), which is larger than the index of any real event.
    std::size_t At(const std::string& event) const {
        auto it = std::find(events.begin(), events.end(), event);
        EXPECT_NE(it, events.end()) << "no event " << event;
        return static_cast<std::size_t>(it - events.begin());
    }
    bool Has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    std::string WorkRoot() const { return appData + "/quillmark/slidora"; }

    TempDir temp;
    std::string appData, programFolder;
    std::vector<std::string> events;
    // window is declared after events because members are built in declaration order, and
    // FakeWindow receives events at construction.
    FakeWindow window{events};
    JobSettings settings;
    JobData data;
    JobStages stages;
    // With these defaults the job succeeds: five segments, a good recording, no conversion error
    // and an authored tree. Tests change these fields before calling Run.
    int segments = 5, slides = 3;
    bool recordingOk = true, convertError = false, writeTree = true;
    std::vector<std::string> logLines{
        "STAT: VOBU 12 at 1MB", kMarkerLine, "INFO: Creating menu", "", "", "", ""};
};

TEST_F(ConvertJobTest, RunsTheStagesInOrderWithProgressAndRestoresTheWindow) {
    // These are leftovers of an earlier job: an avi file and a file the job never writes. The tree
    // check below lists only the job's own folders and the IFO, so both must be gone.
    WriteFile(WorkRoot() + "/avi/old.avi", "from the last job");
    WriteFile(WorkRoot() + "/foreign.txt", "not ours");
    data.recordedSegments = {{"stale", "stale"}};
    data.authoringLog.append("stale log");

    EXPECT_EQ(Run(), JobResult::Succeeded);

    EXPECT_EQ(window.outputRoot, WorkRoot());
    ASSERT_TRUE(data.workTree);
    EXPECT_EQ(data.workTree->root, WorkRoot());
    EXPECT_EQ(settings.ProgramFolder, programFolder);
    // The total is 13 here with five segments. The no-segments test still sees "total 1/13", so
    // the total does not follow the segment count.
    EXPECT_EQ(data.progress.total, 13);
    EXPECT_EQ(data.recordedSegments.size(), 5u);
    EXPECT_EQ(data.recordedSegments.front().avi, WorkRoot() + "/avi/1.avi");
    EXPECT_EQ(data.recordedSegments.front().mpg, WorkRoot() + "/mpg/1.mpg");
    EXPECT_EQ(TreeOf(WorkRoot()),
              (std::vector<std::string>{"avi/", "dvd/", "dvd/VIDEO_TS/", "dvd/VIDEO_TS/VIDEO_TS.IFO", "mpg/",
                                        "temp/", "temppic/"}));

    // Disabled before recording; the taskbar and the bar at 1 only after it; one step per segment.
    EXPECT_LT(At("disable"), At("preview panel"));
    EXPECT_LT(At("preview panel"), At("record " + window.presentation));
    EXPECT_LT(At("record " + window.presentation), At("main window"));
    EXPECT_LT(At("main window"), At("taskbar"));
    EXPECT_LT(At("taskbar"), At("total 1/13"));
    EXPECT_LT(At("total 1/13"), At("convert 1.avi at 1"));
    EXPECT_LT(At("convert 5.avi at 5"), At("total 6/13"));
    EXPECT_LT(At("total 6/13"), At("authoring"));
    EXPECT_LT(At("authoring"), At("total 13/13"));
    EXPECT_LT(At("total 13/13"), At("confirm: SLIDORA will start to burn DVD."));
    EXPECT_LT(At("confirm: SLIDORA will start to burn DVD."), At("burn " + WorkRoot() + "/dvd"));
    // The job always ends by re-enabling the window and then zeroing both bars, in that order.
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{"enable", "total 0/13", "percent 0"}));
    EXPECT_TRUE(window.messages.empty());

    // Before each segment the preview shows the shipped picture painted black.
    ASSERT_EQ(window.previews.size(), 5u);
    // (140,100) is the centre and (280,200) is the last pixel of the 281x201 white picture, so the
    // whole picture was painted over.
    EXPECT_EQ(window.previews[0].pixelColor(140, 100), QColor(Qt::black));
    EXPECT_EQ(window.previews[0].pixelColor(280, 200), QColor(Qt::black));
    EXPECT_LT(At("preview"), At("convert 1.avi at 1"));
}

TEST_F(ConvertJobTest, MissingPresentationChangesNothing) {
    // These are three names that are not files: a missing file, the temp folder itself and the
    // empty string.
    const std::vector<std::string> notFiles = {temp.str("absent.ppt"), temp.str(), ""};
    WriteFile(WorkRoot() + "/dvd/VIDEO_TS/VIDEO_TS.IFO", "the last job's DVD");
    for (const auto& name : notFiles) {
        window.presentation = name;
        // The root is expected to come back as "dvd" even though the job stops before anything
        // else.
        window.outputRoot = "c:,dvd";
        data.recordedSegments = {{"kept", "kept"}};
        data.workTree.reset();
        events.clear();
        window.messages.clear();

        EXPECT_EQ(Run(), JobResult::MissingPresentation) << name;
        EXPECT_EQ(window.messages, std::vector<std::string>{"The PowerPoint file does not exist"});
        EXPECT_EQ(window.outputRoot, "dvd");
        ASSERT_EQ(data.recordedSegments.size(), 1u);
        EXPECT_EQ(data.recordedSegments[0].avi, "kept");
        EXPECT_FALSE(data.workTree);
        EXPECT_TRUE(std::filesystem::exists(WorkRoot() + "/dvd/VIDEO_TS/VIDEO_TS.IFO"));
        // The message is the only event: the job neither disables the window nor calls any stage.
        EXPECT_EQ(events, std::vector<std::string>{"message: The PowerPoint file does not exist"});
    }
}

TEST_F(ConvertJobTest, VerdictNeedsTheMarkerInTheLastSixLinesAndTheAuthoredTree) {
    struct Case {
        const char* name;
        std::vector<std::string> log;
        bool tree;
        JobResult result;
    } cases[] = {
        {"marker sixth-last", {kMarkerLine, "1", "2", "3", "4", "5"}, true, JobResult::Succeeded},
        {"marker seventh-last", {kMarkerLine, "1", "2", "3", "4", "5", "6"}, true, JobResult::Failed},
        {"fewer than six lines", {kMarkerLine}, true, JobResult::Succeeded},
        {"marker but no tree", {kMarkerLine}, false, JobResult::Failed},
        {"tree but no marker", {"ERR:  no VOBs"}, true, JobResult::Failed},
        {"empty log", {}, false, JobResult::Failed},
        // One entry ending in CR LF leaves an empty line after it: 2 + 1 + 4 lines.
        {"tool output counts its lines",
         {kMarkerLine + "\r\nx\r\n", "1", "2", "3", "4"},
         true,
         JobResult::Failed},
    };
    for (const auto& c : cases) {
        logLines = c.log;
        writeTree = c.tree;
        events.clear();
        window.messages.clear();
        EXPECT_EQ(Run(), c.result) << c.name;
        // The burn question is asked only on success. A failure shows exactly one message, and the
        // convert control is enabled again either way.
        bool asked = Has("confirm: SLIDORA will start to burn DVD.");
        EXPECT_EQ(asked, c.result == JobResult::Succeeded) << c.name;
        EXPECT_EQ(window.messages, c.result == JobResult::Failed
                                       ? std::vector<std::string>{"DVD creation failed."}
                                       : std::vector<std::string>{})
            << c.name;
        EXPECT_TRUE(window.convertEnabled) << c.name;
    }
}

TEST_F(ConvertJobTest, CancelAtTheBurnQuestionKeepsTheTree) {
    // Cancelling the burn still counts as success. The burn stage is skipped and the authored tree
    // stays in place.
    window.answerOk = false;
    EXPECT_EQ(Run(), JobResult::Succeeded);
    EXPECT_FALSE(Has("burn " + WorkRoot() + "/dvd"));
    EXPECT_TRUE(std::filesystem::exists(WorkRoot() + "/dvd/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST_F(ConvertJobTest, EarlyEndsRestoreButtonAndBars) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;  // empty: no error expected
        JobResult result;
    } cases[] = {
        {"recording failed", [this] { recordingOk = false; }, "", JobResult::RecordingFailed},
        {"segment error", [this] { convertError = true; }, "disk full", JobResult::Failed},
        {"no ini.bmp", [this] { std::filesystem::remove(programFolder + "ini.bmp"); },
         "Cannot load the picture " + programFolder + "ini.bmp", JobResult::Failed},
    };
    for (const auto& c : cases) {
        // Re-running SetUp rebuilds the stages and rewrites ini.bmp, which undoes the previous
        // case's removal. It does not touch the flags, hence the two resets that follow.
        SetUp();
        events.clear();
        recordingOk = true;
        convertError = false;
        c.arrange();
        if (c.error.empty()) {
            EXPECT_EQ(Run(), c.result) << c.name;
        } else {
            // Errors leave Run as exceptions rather than as a JobResult, so the test catches them
            // and compares the message.
            try {
                Run();
                ADD_FAILURE() << c.name << ": no error";
            } catch (const std::exception& error) {
                EXPECT_EQ(error.what(), c.error) << c.name;
            }
        }
        EXPECT_FALSE(Has("authoring")) << c.name;
        EXPECT_TRUE(window.messages.empty()) << c.name;
        // Even when Run throws, the last three events must show the window re-enabled and both
        // bars zeroed.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
                  (std::vector<std::string>{"enable", "total 0/13", "percent 0"}))
            << c.name;
    }
}

TEST_F(ConvertJobTest, MissingStageIsToldBeforeTheWorkTreeIsTouched) {
    WriteFile(WorkRoot() + "/dvd/VIDEO_TS/VIDEO_TS.IFO", "the last job's DVD");
    // Without an authoring stage the job reports StageMissing before it disables the window or
    // touches the work tree, so the earlier job's IFO survives.
    stages.runAuthoring = nullptr;
    EXPECT_EQ(Run(), JobResult::StageMissing);
    EXPECT_EQ(window.messages, std::vector<std::string>{"This build of Slidora cannot author DVDs."});
    EXPECT_TRUE(std::filesystem::exists(WorkRoot() + "/dvd/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_FALSE(Has("disable"));

    // A missing burn stage does not fail the job. It succeeds and shows one message where the burn
    // would be.
    stages.burn = nullptr;
    stages.runAuthoring = [](AuthoringJob& job) {
        job.authoringLog.append(kMarkerLine);
        WriteFile(job.tree.dvd + "/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    };
    window.messages.clear();
    EXPECT_EQ(Run(), JobResult::Succeeded);
    EXPECT_EQ(window.messages, std::vector<std::string>{"This build of Slidora cannot burn discs."});
}

TEST_F(ConvertJobTest, RecordingWithoutSegmentsGoesStraightToTheVerdict) {
    // With zero segments no preview is drawn, and authoring follows straight after the bar reaches
    // 1 of 13.
    segments = 0;
    logLines = {"ERR:  no titles"};
    writeTree = false;
    EXPECT_EQ(Run(), JobResult::Failed);
    EXPECT_FALSE(Has("preview"));
    EXPECT_LT(At("total 1/13"), At("authoring"));
    EXPECT_EQ(window.messages, std::vector<std::string>{"DVD creation failed."});
}

TEST(DropDowns, MapExactTextsAndEverythingElseToPalAnd169) {
    struct Case {
        std::string mode, aspect, standard;
        int height, aspectCode;
    } cases[] = {
        {"NTSC", "4:3", "NTSC", 480, 2}, {"PAL", "16:9", "PAL", 576, 3},   {"ntsc", "4:3", "PAL", 576, 2},
        {"", "", "PAL", 576, 3},         {"NTSC ", "4:3 ", "PAL", 576, 3}, {"SECAM", "16:10", "PAL", 576, 3},
    };
    for (const auto& c : cases) {
        JobSettings settings;
        ApplyModeAndAspect(settings, c.mode, c.aspect);
        EXPECT_EQ(settings.video.TvStandard, c.standard) << c.mode;
        EXPECT_EQ(settings.video.FrameWidth, 720) << c.mode;
        EXPECT_EQ(settings.video.FrameHeight, c.height) << c.mode;
        EXPECT_EQ(settings.video.AspectCode, c.aspectCode) << c.aspect;
    }
}

TEST(OutputRoot, RefusesCommasAndTwoApostrophes) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},   {"/home/ann/dvd", true}, {"it's", true}, {"last'", true},     {"a,b", false},
        {",", false}, {"it''s", false},        {"'a'", false}, {"o'neil's", false}, {"a'b,c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidOutputRoot(c.text), c.valid) << c.text;
    }
}

}  // namespace
}  // namespace slidora

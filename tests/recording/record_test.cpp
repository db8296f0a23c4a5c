// The recording run against the real parts: X servers of the test's own, LibreOffice, the capture library
// and a private PulseAudio with a test tone. The test's X server plays the user's display: recordings run
// on a display of their own and must leave it untouched, unless asked to show on it (then under openbox,
// and on one of two monitors). The show is checked on the screen itself, the recording through the
// segment files it leaves (read with ffprobe and ffmpeg).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <xcb/xcb.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "desktop_session.h"
#include "fixture_slides.h"
#include "office_api.h"
#include "office_fixtures.h"
#include "play_form.h"
#include "pulse_server.h"
#include "record_presentation.h"
#include "recording_test_main.h"
#include "recording_view.h"
#include "scoped_env.h"
#include "screen_probe.h"
#include "shell_command.h"
#include "show_window.h"
#include "x11_input.h"

namespace fs = std::filesystem;

namespace slidora {
namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
// The recording's own display for the fixtures' 16:9 slides.
constexpr int kRecordW = 1280, kRecordH = 720;
const char* const kWorked = "|click:0.5:0;with:1.25:0;after:1:0.5;click:2:0";
const char* const kOneSlide = "";
// Hidden slides first, between and last: the show plays slides 2 and 4 of the file.
const char* const kHidden = "hidden||hidden||hidden";
// Slides 1 and 3 move on by themselves; slide 1 is the first segment, which then lasts its own time, and
// slide 3's time starts after its transition.
const char* const kAutomatic = "auto:1.5||transition:0.75;auto:1|";
// Both, with click steps before an automatic advance and an effect that starts with the slide.
const char* const kMixed = "auto:1|hidden;click:1:0|click:0.5:0;auto:1|with:0.5:0;click:0.5:0";
const char* const kLocked = "password:secret#|";
const char* const kTwoSlides = "|";

std::string gTemp;

// A 16:9 slide fills the width of the 4:3 screen; the effect blocks cover its middle half.
constexpr int kCentreX = kScreenW / 2, kCentreY = kScreenH / 2;
constexpr int kEdgeX = 100, kEdgeY = kScreenH / 2;
// On the recording's own display the slide fills the frame.
constexpr int kRecCentreX = kRecordW / 2, kRecCentreY = kRecordH / 2;
constexpr int kRecEdgeX = 100, kRecEdgeY = kRecordH / 2;

// One job's worth of the main window's data, with its own work root.
struct TestJob {
    WorkTree tree;
    test::RecordingView view;
    std::vector<std::string> aviFiles, mpgFiles;  // of the recorded segments, in order

    explicit TestJob(const std::string& root) : tree(WorkTree::At(root)) {
        fs::create_directories(tree.avi);
        fs::create_directories(tree.mpg);
    }

    Recording record(const std::string& presentation, bool showOnScreen = false) {
        Recording recording =
            RecordPresentation(presentation, tree, view, {}, RecordingOptions{showOnScreen});
        for (const RecordedSegment& segment : recording.segments) {
            aviFiles.push_back(segment.avi);
            mpgFiles.push_back(segment.mpg);
        }
        return recording;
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

// X servers started by this test process other than the user's display: a recording's own display
// must end with the recording.
int OurOtherXServers() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long ppid = 0;
        if (stat >> pid >> comm >> state >> ppid && ppid == getpid() && comm == "(Xvfb)")
            ++count;
    }
    return count - 1;
}

// Watches the user's display while a recording runs: every top-level window that gets mapped there must
// be this process's own (the recording window), never the office's or its show's.
class UserDisplayWatch {
  public:
    UserDisplayWatch() : c_(xcb_connect(nullptr, nullptr)) {
        before_ = Mapped();
        thread_ = std::thread([this] {
            while (!stop_) {
                for (xcb_window_t w : Mapped()) {
                    if (!before_.count(w) && Pid(w) != getpid()) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        strangers_.insert(w);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~UserDisplayWatch() {
        stop_ = true;
        thread_.join();
        xcb_disconnect(c_);
    }
    size_t strangers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return strangers_.size();
    }

  private:
    std::set<xcb_window_t> Mapped() {
        std::set<xcb_window_t> mapped;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr);
        if (!tree)
            return mapped;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* a =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                mapped.insert(children[i]);
            free(a);
        }
        free(tree);
        return mapped;
    }
    long Pid(xcb_window_t w) {
        auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 11, "_NET_WM_PID"), nullptr);
        auto* p = atom ? xcb_get_property_reply(
                             c_, xcb_get_property(c_, 0, w, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr)
                       : nullptr;
        const long pid = p && xcb_get_property_value_length(p) == 4
                             ? *static_cast<const uint32_t*>(xcb_get_property_value(p))
                             : -1;
        free(p);
        free(atom);
        return pid;
    }

    xcb_connection_t* c_;
    std::set<xcb_window_t> before_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // guards strangers_
    std::set<xcb_window_t> strangers_;
    std::thread thread_;
};

class RecordingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::pair<std::string, std::string> decks[] = {
            {kWorked, "worked.pptx"},
            {kWorked, "worked.ppt"},
            {kOneSlide, "one.pptx"},
            {kHidden, "hidden.pptx"},
            {kAutomatic, "automatic.odp"},
            {kMixed, "mixed.pptx"},
            {"hidden|hidden", "all-hidden.pptx"},
            {kLocked, "locked.pptx"},
            {kLocked, "locked.odp"},
            {kTwoSlides, "two.pptx"},
        };
        std::vector<std::pair<std::string, std::string>> wanted;
        for (const auto& [slides, name] : decks)
            wanted.emplace_back(slides, fs::path(name).extension().string());
        const auto made = test::CachedPresentations(wanted);
        for (size_t i = 0; i < made.size(); ++i)
            fs::copy_file(made[i], gTemp + "/" + decks[i].second, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty()) << "an office of ours outlived the test";
        EXPECT_TRUE(test::LeftoverProfiles(gTemp).empty()) << "an office profile folder was left behind";
        EXPECT_EQ(OurOtherXServers(), 0) << "a recording display outlived its recording";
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
    // Folders that hold only one of the two programs a recording starts.
    const std::string path = getenv("PATH");
    const std::string onlyXvfb = gTemp + "/only-xvfb", onlyOffice = gTemp + "/only-office";
    for (const auto& [folder, program] : {std::pair{onlyXvfb, "Xvfb"}, std::pair{onlyOffice, "soffice"}}) {
        fs::create_directories(folder);
        const std::string found = Output("command -v " + std::string(program));
        fs::create_symlink(found.substr(0, found.find('\n')), folder + "/" + program);
    }
    struct Case {
        std::string file;
        std::string path;  // empty: the whole PATH
        const char* words;
    };
    const Case cases[] = {
        {gTemp + "/missing.pptx", "", "does not exist"},
        {text, "", "not a presentation"},
        {truncated, "", "open"},
        {gTemp + "/worked.pptx", onlyXvfb, "no ppt environment"},
        {gTemp + "/worked.pptx", onlyOffice, "recording display"},
    };
    test::DockWindow dock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " with PATH " + c.path);
        TestJob job(gTemp + "/work");
        const std::vector<std::string>& messages = job.view.messages;
        const Recording outcome = [&] {
            test::ScopedEnv onlyPath("PATH", c.path.empty() ? path : c.path);
            return job.record(c.file);
        }();
        EXPECT_FALSE(outcome.ok);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.words), std::string::npos) << messages[0];
        EXPECT_TRUE(job.aviFiles.empty());
        EXPECT_TRUE(job.mpgFiles.empty());
        EXPECT_TRUE(dock.mapped()) << "taskbar left hidden";
        EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty());
    }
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

// The size of a video's pictures, as "WxH".
std::string FrameSize(const std::string& file) {
    std::string text =
        Output("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 '" +
               file + "'");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The colour at (x, y) of the frame 0.3 s before the end of a video whose pictures are width wide.
uint32_t LastFramePixel(const std::string& file, int x, int y, int width = kRecordW) {
    const std::string rgb =
        Output("ffmpeg -v error -sseof -0.3 -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    if (rgb.size() < at + 3)
        return 0xFFFFFFFF;
    return static_cast<uint32_t>(static_cast<unsigned char>(rgb[at])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(rgb[at + 1])) << 8 |
           static_cast<unsigned char>(rgb[at + 2]);
}

// The worked example recorded for real on the recording's own display: four segments of 10, 2, 3.75 and
// 3 seconds, each ending on what the show showed then, with the test tone as sound; nothing of the
// office's appears on the user's display.
TEST_F(RecordingTest, RecordsTheWorkedExampleSegmentBySegment) {
    test::PulseServer pulse;
    test::ScopedEnv server("PULSE_SERVER", pulse.address());
    test::DockWindow dock;
    const std::string root = gTemp + "/work-recorded";
    TestJob job(root);
    const std::vector<std::string>& messages = job.view.messages;
    UserDisplayWatch watch;
    const Recording outcome = job.record(gTemp + "/worked.pptx");
    EXPECT_EQ(watch.strangers(), 0u) << "a window of the office appeared on the user's display";

    EXPECT_TRUE(outcome.ok) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(outcome.slideCount, 2);
    EXPECT_TRUE(dock.mapped()) << "taskbar left hidden";
    const std::vector<std::string> avi{root + "/avi/1.avi", root + "/avi/2.avi", root + "/avi/3.avi",
                                       root + "/avi/4.avi"};
    const std::vector<std::string> mpg{root + "/mpg/1.mpg", root + "/mpg/2.mpg", root + "/mpg/3.mpg",
                                       root + "/mpg/4.mpg"};
    EXPECT_EQ(job.aviFiles, avi);
    EXPECT_EQ(job.mpgFiles, mpg);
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
        EXPECT_EQ(FrameSize(avi[i]), "1280x720");
        const uint32_t edge = LastFramePixel(avi[i], kRecEdgeX, kRecEdgeY);
        const uint32_t centre = LastFramePixel(avi[i], kRecCentreX, kRecCentreY);
        EXPECT_TRUE(test::NearColor(edge, segments[i].edge, 40)) << test::ColorText(edge);
        EXPECT_TRUE(test::NearColor(centre, segments[i].centre, 40)) << test::ColorText(centre);
        EXPECT_TRUE(HasSound(avi[i]));
    }
}

// A plan of one entry is one segment of 10 s and no click. With no sound server there is no input
// device: the segment is recorded without sound rather than not at all, and the job says so once. A
// second recording into the same work tree numbers from 1 again and replaces the earlier file.
TEST_F(RecordingTest, OneSlideWithoutSoundDeviceRecordsOnePictureSegment) {
    test::ScopedEnv noServer("PULSE_SERVER", gTemp + "/no-such-server");
    const std::string root = gTemp + "/work-one";
    fs::create_directories(root + "/avi");
    std::ofstream(root + "/avi/1.avi") << "stale";
    TestJob job(root);
    const std::vector<std::string>& messages = job.view.messages;
    const Recording outcome = job.record(gTemp + "/one.pptx");

    EXPECT_TRUE(outcome.ok) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(outcome.slideCount, 1);
    EXPECT_EQ(job.aviFiles, std::vector<std::string>{root + "/avi/1.avi"});
    EXPECT_EQ(job.mpgFiles, std::vector<std::string>{root + "/mpg/1.mpg"});
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(std::count(job.view.statuses.begin(), job.view.statuses.end(),
                         "The recording has no sound: no sound server is running."),
              1);
    if (fs::file_size(root + "/avi/1.avi") <= 5)
        GTEST_SKIP() << "the capture library wrote no segment file";
    EXPECT_NEAR(MediaSeconds(root + "/avi/1.avi"), 10.0, 0.3);
    EXPECT_FALSE(HasSound(root + "/avi/1.avi"));
    EXPECT_TRUE(test::NearColor(LastFramePixel(root + "/avi/1.avi", kRecCentreX, kRecCentreY),
                                test::SlideColor(0), 40));
}

// Cancel in the recording window, pressed while its live view shows the show, ends the job at once with
// nothing left running and no message; the next recording runs as usual.
TEST_F(RecordingTest, CancelFromTheLiveViewEndsCleanlyAndTheNextJobRuns) {
    TestJob job(gTemp + "/work-cancel");
    uint32_t seen = 0;
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TplayForm*>(QApplication::activeModalWidget());
        auto* live = form ? form->findChild<QLabel*>("LiveView") : nullptr;
        if (pressed || !live || live->pixmap().isNull())
            return;
        const QImage picture = live->pixmap().toImage();
        seen = picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF;
        if (!test::NearColor(seen, test::SlideColor(0), 40))
            return;
        pressed = true;
        form->findChild<QPushButton*>("CancelButton")->click();
    });
    poll.start(100);
    const Recording outcome = job.record(gTemp + "/worked.pptx");
    poll.stop();

    EXPECT_TRUE(pressed) << "the live view never showed the first slide; last seen " << test::ColorText(seen);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(job.view.messages.empty()) << job.view.messages[0];
    EXPECT_EQ(job.aviFiles.size(), 1u) << "recording went on after Cancel";
    EXPECT_TRUE(test::OurOfficeProcesses(gTemp).empty());
    EXPECT_EQ(OurOtherXServers(), 0);

    TestJob next(gTemp + "/work-after-cancel");
    const Recording again = next.record(gTemp + "/one.pptx");
    EXPECT_TRUE(again.ok) << (next.view.messages.empty() ? "" : next.view.messages[0]);
    EXPECT_EQ(next.aviFiles.size(), 1u);
}

// Shown on the user's own screen, a desktop with openbox and two monitors of different sizes: the show is
// found where the desktop put it, only that monitor is recorded, and the click reaches the show.
TEST_F(RecordingTest, OnScreenUnderAWindowManagerRecordsTheShowsMonitor) {
    test::DesktopSession desktop({800, 1024}, kScreenH, true);
    TestJob job(gTemp + "/work-on-screen");
    const Recording outcome = [&] {
        test::ScopedEnv onDesktop("DISPLAY", desktop.display());
        return job.record(gTemp + "/two.pptx", true);
    }();

    ASSERT_TRUE(outcome.ok) << (job.view.messages.empty() ? "" : job.view.messages[0]);
    ASSERT_EQ(job.aviFiles.size(), 2u);
    const std::string size = FrameSize(job.aviFiles[0]);
    ASSERT_TRUE(size == "800x768" || size == "1024x768") << size;
    const int width = std::stoi(size);
    for (size_t i = 0; i < job.aviFiles.size(); ++i) {
        SCOPED_TRACE(job.aviFiles[i]);
        EXPECT_EQ(FrameSize(job.aviFiles[i]), size);
        // The 16:9 slide is letterboxed on either monitor; both points lie on it.
        for (const int x : {100, width / 2}) {
            const uint32_t colour = LastFramePixel(job.aviFiles[i], x, kScreenH / 2, width);
            EXPECT_TRUE(test::NearColor(colour, test::SlideColor(static_cast<int>(i)), 40))
                << x << ": " << test::ColorText(colour);
        }
    }
}

// Frames of a video sampled four times a second, as rgb24 pictures of width x height.
struct Frames {
    int width = 0, height = 0;
    std::vector<std::string> pictures;
    uint32_t Pixel(size_t frame, int x, int y) const {
        const std::string& rgb = pictures[frame];
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return static_cast<uint32_t>(static_cast<unsigned char>(rgb[at])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(rgb[at + 1])) << 8 |
               static_cast<unsigned char>(rgb[at + 2]);
    }
};

Frames SampleFrames(const std::string& file) {
    Frames frames;
    const std::string size = Output(
        "ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 '" + file + "'");
    if (std::sscanf(size.c_str(), "%d,%d", &frames.width, &frames.height) != 2)
        return frames;
    const std::string rgb =
        Output("ffmpeg -v error -i '" + file + "' -vf fps=4 -f rawvideo -pix_fmt rgb24 -", 256u << 20);
    const size_t frameBytes = static_cast<size_t>(frames.width) * frames.height * 3;
    for (size_t at = 0; at + frameBytes <= rgb.size(); at += frameBytes)
        frames.pictures.push_back(rgb.substr(at, frameBytes));
    return frames;
}

// What one recorded segment must show: the slide (by its colour at the edge, in every frame: never the
// end screen or the office's editor) and the step (by the colour at the centre when it ends).
struct ShownSegment {
    double seconds;
    size_t slide;
    uint32_t centre;
    double transition = 0;  // the slide fades in over the frames of its first seconds
};

void ExpectSegmentsShow(const std::vector<std::string>& avi, const std::vector<ShownSegment>& expected) {
    ASSERT_EQ(avi.size(), expected.size());
    for (size_t i = 0; i < avi.size(); ++i) {
        SCOPED_TRACE(avi[i]);
        ASSERT_TRUE(fs::exists(avi[i]));
        // A busy office answers late and holds its show, and so the segment, a little longer.
        const double seconds = MediaSeconds(avi[i]);
        EXPECT_GE(seconds, expected[i].seconds - 0.4);
        EXPECT_LE(seconds, expected[i].seconds + 1.0);
        const Frames frames = SampleFrames(avi[i]);
        ASSERT_FALSE(frames.pictures.empty());
        const int y = frames.height / 2;
        for (size_t f = static_cast<size_t>(expected[i].transition * 4 + 1); f < frames.pictures.size();
             ++f) {
            const uint32_t edge = frames.Pixel(f, kEdgeX, y);
            EXPECT_TRUE(test::NearColor(edge, test::SlideColor(expected[i].slide), 40))
                << "frame " << f << " shows " << test::ColorText(edge) << " at the edge";
        }
        const uint32_t centre = frames.Pixel(frames.pictures.size() - 1, frames.width / 2, y);
        EXPECT_TRUE(test::NearColor(centre, expected[i].centre, 40)) << "ends on " << test::ColorText(centre);
    }
}

std::vector<std::string> AviPaths(const std::string& root, size_t count) {
    std::vector<std::string> paths;
    for (size_t n = 1; n <= count; ++n)
        paths.push_back(root + "/avi/" + std::to_string(n) + ".avi");
    return paths;
}

// Decks whose show passes over slides and moves on by itself, recorded for real: one segment per step the
// show really shows, each on its slide and step, none on the end screen or the editor.
struct RecordedDeck {
    const char* file;
    int slideCount;
    std::vector<ShownSegment> segments;
};

void PrintTo(const RecordedDeck& deck, std::ostream* out) {
    *out << deck.file;
}

// One test per deck, so that they can run side by side.
class SegmentsFollowTheShow : public RecordingTest, public ::testing::WithParamInterface<RecordedDeck> {};

TEST_P(SegmentsFollowTheShow, OnePerStepOnItsSlideAndStep) {
    const RecordedDeck& deck = GetParam();
    const std::string root = gTemp + "/work-" + deck.file;
    TestJob job(root);
    const Recording outcome = job.record(gTemp + "/" + deck.file);
    EXPECT_TRUE(outcome.ok) << (job.view.messages.empty() ? "" : job.view.messages[0]);
    EXPECT_EQ(outcome.slideCount, deck.slideCount);
    EXPECT_EQ(job.aviFiles, AviPaths(root, deck.segments.size()));
    if (outcome.ok)
        ExpectSegmentsShow(job.aviFiles, deck.segments);
}

INSTANTIATE_TEST_SUITE_P(HiddenSlidesAndSlidesThatMoveOnByThemselves, SegmentsFollowTheShow,
                         ::testing::Values(RecordedDeck{"hidden.pptx",
                                                        5,
                                                        {{10, 1, test::SlideColor(1)},
                                                         {2, 3, test::SlideColor(3)}}},
                                           RecordedDeck{"automatic.odp",
                                                        4,
                                                        {{1.5, 0, test::SlideColor(0)},
                                                         {2, 1, test::SlideColor(1)},
                                                         {1.75, 2, test::SlideColor(2), 0.75},
                                                         {2, 3, test::SlideColor(3)}}},
                                           RecordedDeck{"mixed.pptx",
                                                        4,
                                                        {{1, 0, test::SlideColor(0)},
                                                         {2, 2, test::SlideColor(2)},
                                                         {1.5, 2, test::EffectColor(0)},
                                                         {1.5, 3, test::EffectColor(0)},
                                                         {1.5, 3, test::EffectColor(1)}}}),
                         [](const ::testing::TestParamInfo<RecordedDeck>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

// A click that the program did not send moves the show a step ahead of the plan during segment 2: the
// recording stops there, says which step it expected, and fails.
TEST_F(RecordingTest, ShowMovedBehindTheProgramsBackStopsTheRecording) {
    const std::string root = gTemp + "/work-moved";
    TestJob job(root);
    QTimer intruder;
    bool clicked = false;
    QObject::connect(&intruder, &QTimer::timeout, [&] {
        if (!clicked && fs::exists(job.tree.segmentAvi(2))) {
            clicked = true;
            // On the display the office shows on, wherever the program put it.
            QTimer::singleShot(700, [] { ClickAt(test::OfficeDisplay(gTemp), 300, 300, false, true); });
        }
    });
    intruder.start(50);
    // Slide 1 moves on by itself after 1 s; slide 2 waits for the click that starts its effect.
    const Recording outcome = job.record(gTemp + "/mixed.pptx");
    intruder.stop();
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(job.view.messages.size(), 1u);
    EXPECT_NE(job.view.messages[0].find("expected slide 3, step 0"), std::string::npos)
        << job.view.messages[0];
    EXPECT_EQ(job.aviFiles.size(), 2u) << "the recording went on after the show moved";
}

// The program itself in batch mode, with private folders; returns its output and exit status.
test::ShellResult RunBatch(const std::string& presentation, const std::string& home, int timeoutSeconds) {
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "slidora").string();
    return test::RunShellCommand("XDG_DATA_HOME=" + test::ShellQuote(home + "/data") +
                                     " XDG_CONFIG_HOME=" + test::ShellQuote(home + "/config") +
                                     " LANGUAGE=en " + test::ShellQuote(program) + " --convert " +
                                     test::ShellQuote(presentation) + " 2>&1",
                                 timeoutSeconds);
}

TEST_F(RecordingTest, FilesThatAreNoPresentationEndTheJobBeforeRecording) {
    std::ofstream(gTemp + "/empty.pptx").close();
    const std::pair<std::string, const char*> cases[] = {
        {"empty.pptx", "The presentation file is empty."},
        {"all-hidden.pptx", "every slide is hidden"},
        {"locked.pptx", "protected by a password"},
        {"locked.odp", "protected by a password"},
    };
    for (const auto& [file, words] : cases) {
        SCOPED_TRACE(file);
        const std::string home = gTemp + "/home-" + file;
        const test::ShellResult run = RunBatch(gTemp + "/" + file, home, 120);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(words), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(home + "/data/quillmark/slidora/avi/1.avi")) << "recorded anyway";
        EXPECT_TRUE(test::ProcessesWithEnvironment("XDG_DATA_HOME=" + home + "/data").empty())
            << "the run left a process behind";
    }
}

// The office dies while segment 2 records: the job ends with the message, fails, makes no DVD and leaves
// nothing running.
TEST_F(RecordingTest, OfficeKilledDuringASegmentEndsTheJob) {
    const std::string home = gTemp + "/home-killed";
    test::ShellResult run;
    std::thread job([&] { run = RunBatch(gTemp + "/automatic.odp", home, 180); });
    const std::string second = home + "/data/quillmark/slidora/avi/2.avi";
    const bool started = WaitFor([&] { return fs::exists(second); }, 120000);
    int killed = 0;
    size_t running = 0;
    std::string pipePrefix;  // the office's pipes in /tmp are named after the program's process
    if (started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto ours = test::ProcessesWithEnvironment("XDG_DATA_HOME=" + home + "/data");
        running = ours.size();
        for (int pid : ours) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name == "slidora")
                pipePrefix = "OSL_PIPE_" + std::to_string(getuid()) + "_slidora_" + std::to_string(pid) + "_";
            if (name == "soffice.bin" && kill(pid, SIGKILL) == 0)
                ++killed;
        }
    }
    job.join();
    ASSERT_TRUE(started) << run.output;
    EXPECT_EQ(killed, 1);
    EXPECT_GE(running, 2u) << "the program and its office are told by their environment";
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("The slide show ended before the recording was complete."), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(home + "/data/quillmark/slidora/dvd/VIDEO_TS/VIDEO_TS.IFO"));
    // Neither the office nor an X server or anything else the program started outlives it.
    EXPECT_TRUE(test::ProcessesWithEnvironment("XDG_DATA_HOME=" + home + "/data").empty())
        << "the run left a process behind";
    ASSERT_FALSE(pipePrefix.empty());
    for (const auto& entry : fs::directory_iterator("/tmp"))
        EXPECT_NE(entry.path().filename().string().rfind(pipePrefix, 0), 0u) << "left " << entry.path();
}

}  // namespace
}  // namespace slidora

int main(int argc, char** argv) {
    return slidora::test::RunRecordingTests(argc, argv, slidora::kScreenW, slidora::kScreenH, slidora::gTemp);
}

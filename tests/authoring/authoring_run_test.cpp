// Whole authoring runs with the real spumux and dvdauthor, checked with lsdvd and a libdvdnav walk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "authoring_fixture.h"
#include "authoring_run.h"
#include "authoring_scripts.h"
#include "console_tool.h"
#include "ffmpeg_decoder.h"
#include "menu_pictures.h"
#include "run_authoring.h"
#include "small_file_system.h"
#include "write_failure.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::Job;
using test::TempFolder;

// Gathers the run's messages and supplies the ffmpeg menu converter; that converter holds the job
// by reference, so the job must outlive the hooks.
struct HookRecorder {
    std::vector<std::string> messages;
    AuthoringHooks hooks(const Job& job) {
        AuthoringHooks h;
        h.showMessage = [this](const std::string& text) { messages.push_back(text); };
        h.convertMenuStill = test::EncodeMenuStill(job);
        return h;
    }
};

std::string WithoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// The log's display lines joined without spaces, so texts compare whatever the wrapping did to them.
std::string LogText(const AuthoringLog& log) {
    std::string text;
    // Spaces are dropped line by line before joining, so an entry split across wrapped lines still
    // matches.
    for (const std::string& line : log.lines())
        text += WithoutSpaces(line);
    return text;
}

// The log holds each entry after the previous one.
void ExpectEntriesInOrder(const AuthoringLog& log, const std::vector<std::string>& entries) {
    const std::string text = LogText(log);
    size_t at = 0;
    for (const std::string& entry : entries) {
        // The search starts at the previous match, so entries must appear in the listed order.
        const size_t found = text.find(WithoutSpaces(entry), at);
        ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << entry << "\n"
                                            << text;
        // Moving only one past the start of the previous match lets the next entry overlap it.
        at = found + 1;
    }
}

// A disc counts as authored once dvdauthor's VIDEO_TS.IFO exists.
bool Authored(const std::string& workRoot) {
    return fs::exists(workRoot + "/dvd/VIDEO_TS/VIDEO_TS.IFO");
}

struct AuthoringCase {
    const char* folder;
    const char* standard;
    int aspectCode;
    // How many segments the case authors; the fixture offers three, so at most 3.
    int slides;
};

TEST(AuthoringRun, AuthorsADiscThatNavigatesAsDrawn) {
    // The second folder name carries shell and XML specials (space, '&', quotes, angle brackets),
    // which the commands and scripts must quote.
    const AuthoringCase cases[] = {{"plain", "NTSC", 2, 3},
                                   {"with space & ampersand 'quote' <angle>", "PAL", 3, 1},
                                   {"two slides", "NTSC", 3, 2}};
    for (const AuthoringCase& c : cases) {
        SCOPED_TRACE(c.folder);
        TempFolder base("run");
        const std::string root = base.path() + "/" + c.folder;
        // The program folder and the segments carry the case's characters too, as they would in a job.
        const std::string program = base.path() + "/program " + c.folder;
        // The program folder is reached through a link whose name carries the same characters.
        fs::create_directory_symlink(test::ProgramFolder(), program);
        Job job(root, program + "/", c.standard, c.aspectCode);
        std::vector<std::string> segments;
        for (int k = 0; k < c.slides; ++k) {
            segments.push_back(root + "/mpg/" + std::to_string(k) + ".mpg");
            // Copies the first k fixture segments into the work tree's mpg folder.
            fs::copy_file(test::FixtureSegments(c.standard)[size_t(k)], segments.back());
        }
        job.useSegments(segments);
        HookRecorder run;

        RunAuthoring(job.authoring, run.hooks(job));

        EXPECT_TRUE(run.messages.empty());
        EXPECT_EQ(job.view.authoringPanelShown, 1);
        ASSERT_EQ(job.slides.size(), size_t(c.slides));
        // N + 11 steps, each shown on the bar.
        ASSERT_EQ(job.view.progress.size(), size_t(c.slides + 11));
        for (size_t i = 0; i < job.view.progress.size(); ++i)
            EXPECT_EQ(job.view.progress[i], std::make_pair(int(6 + i), 100));
        EXPECT_EQ(job.progress.step, 5 + c.slides + 11);

        const std::string w = root + "/";
        // The expected log order: cover, spumux's subtitle note, then each slide's heading and
        // command, then authoring and its completion.
        std::vector<std::string> entries{"cover ", "INFO: 1 subtitles added", "slide 1",
                                         SlideCommand(w, 1, segments[0])};
        for (int k = 2; k <= c.slides; ++k) {
            entries.push_back("slide " + std::to_string(k));
            entries.push_back(SlideCommand(w, k, segments[k - 1]));
        }
        entries.insert(entries.end(), {"Authoring DVD...", "INFO: Scanning ", "Completed"});
        ExpectEntriesInOrder(job.authoringLog, entries);
        EXPECT_EQ(job.authoringLog.lines().back(), "Completed");
        EXPECT_EQ(job.authoringLog.lines().front(), "cover ");
        EXPECT_TRUE(job.authoringLog.hasSuccessMarker());
        EXPECT_EQ(LogText(job.authoringLog).find("ERR:"), std::string::npos) << LogText(job.authoringLog);
        // Only the slide commands are logged.
        EXPECT_EQ(LogText(job.authoringLog).find(WithoutSpaces(CoverCommand(w))), std::string::npos);
        EXPECT_EQ(LogText(job.authoringLog).find(WithoutSpaces(AuthoringCommand(w))), std::string::npos);

        ASSERT_TRUE(Authored(root));
        std::string out;
        // lsdvd must read the disc and find its first title.
        EXPECT_EQ(test::RunShell("lsdvd " + ShellQuote(root + "/dvd"), &out), 0) << out;
        EXPECT_NE(out.find("Title: 01"), std::string::npos) << out;
        // The walk program follows the menus across the given number of slides and exits 0 only
        // when navigation works.
        EXPECT_EQ(test::RunShell(test::TestToolFolder() + "slidora_dvdnav_walk " + ShellQuote(root + "/dvd") +
                                     " " + std::to_string(c.slides),
                                 &out),
                  0)
            << out;
    }
}

// Why menus pause for ever: authored with a one-second pause, a menu ends a second after its video and,
// having no post command, stops the disc. The walk has to notice that.
TEST(AuthoringRun, WalkCatchesMenusThatStopTheDisc) {
    TempFolder root("pause");
    Job job(root.path(), test::ProgramFolder());
    job.useSegments({test::FixtureSegments("NTSC").begin(), test::FixtureSegments("NTSC").begin() + 2});
    HookRecorder run;
    RunAuthoring(job.authoring, run.hooks(job));
    ASSERT_TRUE(Authored(root.path()));

    std::ifstream in(root.path() + "/dvd.xml", std::ios::binary);
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Turns every never-ending menu pause into a one-second one; 11 is the length of the text
    // replaced.
    for (size_t at; (at = script.find("pause=\"inf\"")) != std::string::npos;)
        script.replace(at, 11, "pause=\"1\"");
    // Sends the second authoring to dvd1 so the good disc stays; 5 is the length of the text
    // replaced, and only its first occurrence changes.
    script.replace(script.find("/dvd\""), 5, "/dvd1\"");
    std::ofstream(root.path() + "/dvd1.xml", std::ios::binary) << script;
    std::string out;
    // The standard is passed to dvdauthor through VIDEO_FORMAT in its environment.
    ASSERT_EQ(test::RunShell("VIDEO_FORMAT=NTSC dvdauthor -x " + ShellQuote(root.path() + "/dvd1.xml"), &out),
              0)
        << out;
    EXPECT_EQ(
        test::RunShell(
            test::TestToolFolder() + "slidora_dvdnav_walk " + ShellQuote(root.path() + "/dvd1") + " 2", &out),
        1);
    EXPECT_NE(out.find("stopped the disc"), std::string::npos) << out;
}

TEST(AuthoringRun, EmptySlideListStopsAfterTheCoverWithError) {
    TempFolder root("empty");
    Job job(root.path(), test::ProgramFolder());
    HookRecorder run;
    RunAuthoring(job.authoring, run.hooks(job));

    // With no segments the run shows one "Error" after ten steps and stops after the first slide
    // heading.
    EXPECT_EQ(run.messages, std::vector<std::string>{"Error"});
    EXPECT_EQ(job.view.progress.size(), 10u);
    EXPECT_EQ(job.authoringLog.lines().back(), "slide 1");
    ExpectEntriesInOrder(job.authoringLog, {"cover ", "INFO: 1 subtitles added", "slide 1"});
    EXPECT_EQ(LogText(job.authoringLog).find("AuthoringDVD"), std::string::npos);
    EXPECT_FALSE(job.authoringLog.hasSuccessMarker());
    EXPECT_FALSE(Authored(root.path()));
}

TEST(AuthoringRun, UnloadableFfmpegShowsWhereAndEndsInError) {
    TempFolder program("program");
    // A program folder whose Lib holds a text file in place of libavutil, while the other FFmpeg
    // libraries link to the system's copies.
    fs::create_directories(program.path() + "/Lib");
    // temp is linked to the build's own, so the shipped pictures are still found.
    fs::create_symlink(test::ProgramFolder() + "temp", program.path() + "/temp");
    std::ofstream(program.path() + "/Lib/libavutil.so.57") << "not a library";
    for (const char* name :
         {"libswresample.so.4", "libswscale.so.6", "libavcodec.so.59", "libavformat.so.59"})
        fs::create_symlink(fs::path(test::SystemFfmpegFolder()) / name,
                           fs::path(program.path() + "/Lib") / name);
    TempFolder root("noffmpeg");
    Job job(root.path(), program.path() + "/");
    job.useSegments(test::FixtureSegments("NTSC"));
    HookRecorder run;
    RunAuthoring(job.authoring, run.hooks(job));
    // The expected message runs the Lib folder straight on after the text, then the run ends with
    // "Error".
    EXPECT_EQ(run.messages,
              (std::vector<std::string>{"Cannot load FFmpeg DLLs!" + program.path() + "/Lib", "Error"}));
    EXPECT_FALSE(Authored(root.path()));
}

TEST(AuthoringRun, UnreadableMenuVideoLeavesNoTree) {
    TempFolder root("failing");
    Job job(root.path(), test::ProgramFolder());
    job.useSegments(test::FixtureSegments("NTSC"));
    HookRecorder run;
    AuthoringHooks hooks = run.hooks(job);
    // The converter writes a non-video file, so dvdauthor cannot use the menu video.
    hooks.convertMenuStill = [](const QImage&, const std::string& menuVideoFile) {
        std::ofstream(menuVideoFile) << "garbage";
    };
    RunAuthoring(job.authoring, hooks);

    // The driver goes on to the end; only the log and the missing tree tell.
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(job.authoringLog.lines().back(), "Completed");
    EXPECT_FALSE(job.authoringLog.hasSuccessMarker());
    EXPECT_FALSE(Authored(root.path()));
}

TEST(AuthoringRun, MissingWorkFolderThrows) {
    TempFolder root("gone");
    Job job(root.path(), test::ProgramFolder());
    job.addSlides({"a.mpg"});
    // The tree is swapped for a folder that does not exist after the job was built; the tools
    // stage must throw before it logs anything.
    job.tree = WorkTree::At(root.path() + "/missing");
    EXPECT_THROW(RunAuthoringTools(job.authoring, [](const std::string&) {}), std::runtime_error);
    EXPECT_EQ(job.authoringLog.count(), 0u);
}

// The first file of the run that cannot be written ends it with one message naming the file and the
// system's reason: no later picture, script or tool run, no "Error", no verdict to read.
TEST(AuthoringRun, AFileThatCannotBeWrittenEndsTheRunWithItsNameAndWhy) {
    struct Case {
        const char* what;
        int kilobytes;           // a file system this small holds the folder; 0: the disk's own
        const char* mountedOn;   // the root or one of its folders
        const char* blocked;     // a folder made where this file goes
        std::string failedFile;  // the start of the file named, under the root
        const char* cause;
        const char* notLogged;  // the first log entry the run must not reach; none: nothing logged
    };
    // Full disk mounts a tiny file system on the root itself; the DVD case mounts one on the dvd
    // folder; the two menu-video cases block the file with a folder.
    const Case cases[] = {
        {"full disk", 8, "", nullptr, "/temppic/", "No space left on device", nullptr},
        {"cover's menu video", 0, "", "mm0.mpg", "/mm0.mpg", "Is a directory", "slide 1"},
        {"second slide's menu video", 0, "", "mm2.mpg", "/mm2.mpg", "Is a directory", "slide 3"},
        {"full DVD folder", 256, "/dvd", nullptr, "/dvd:", "No space left on device", "Completed"},
    };
    // Set when no small file system can be mounted, so the test skips at the end instead of
    // failing.
    bool mountRefused = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder base("unwritable");
        const std::string root = base.path() + "/work";
        fs::create_directory(root);
        // The root is mounted before the job makes its folders, a folder after.
        std::optional<test::SmallFileSystem> small;
        // True when nothing needs mounting at this point. With no size, or when the stage does not
        // match the mount point, it returns at once. Otherwise it mounts and reports whether that
        // worked. Full disk mounts at the root before the job (folder false); the DVD case mounts
        // on dvd after the job has made it (folder true).
        auto mounted = [&](bool folder) {
            return c.kilobytes == 0 || folder != (*c.mountedOn != '\0') ||
                   small.emplace(root + c.mountedOn, c.kilobytes).mounted();
        };
        if (!mounted(false)) {
            mountRefused = true;
            continue;
        }
        Job job(root, test::ProgramFolder());
        if (!mounted(true)) {
            mountRefused = true;
            continue;
        }
        job.useSegments({test::FixtureSegments("NTSC").begin(), test::FixtureSegments("NTSC").begin() + 3});
        // A folder where the file should go makes writing it fail with "Is a directory".
        if (c.blocked)
            fs::create_directory(job.tree.file(c.blocked));
        HookRecorder run;
        try {
            RunAuthoring(job.authoring, run.hooks(job));
            ADD_FAILURE() << "no error";
        } catch (const WriteFailure& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("Cannot write " + root + c.failedFile, 0), 0u) << message;
            // The message must end with ": ", the cause and ".", three characters more than the
            // cause.
            EXPECT_EQ(message.substr(message.size() - std::strlen(c.cause) - 3),
                      std::string(": ") + c.cause + ".");
            // A failed write must not leave a half-written file behind.
            EXPECT_FALSE(fs::is_regular_file(e.path())) << "a partial file was left";
        }
        EXPECT_TRUE(run.messages.empty());
        const std::string log = LogText(job.authoringLog);
        if (c.blocked) {
            // The shell's own "cannot create" line for the blocked file must be in the log.
            EXPECT_NE(log.find("cannotcreate" + WithoutSpaces(job.tree.file(c.blocked))), std::string::npos)
                << log;
        }
        if (c.notLogged) {
            EXPECT_EQ(log.find(WithoutSpaces(c.notLogged)), std::string::npos) << log;
        } else {
            // A full disk ends the run before anything is logged.
            EXPECT_EQ(job.authoringLog.count(), 0u);
        }
        EXPECT_FALSE(Authored(root));
    }
    if (mountRefused)
        GTEST_SKIP() << "no small file system can be mounted here: the full disk is not tried";
}

// What the tools say when they cannot write their output, as spumux, dvdauthor and the shell print it.
TEST(AuthoringRun, ToolWriteFailuresAreReadFromTheToolsOwnLines) {
    // Each pair is a tool's output and the cause expected from it; an empty cause means no write
    // failure is read from that output.
    const std::pair<const char*, const char*> cases[] = {
        {"INFO: Max_sub_size=194\r\nERR:  Write error 28 -- No space left on device\r\n",
         "No space left on device"},
        {"/bin/sh: 1: cannot create /work/a: b/mm1.mpg: Directory nonexistent\r\n", "Directory nonexistent"},
        {"/bin/sh: 1: cannot open /work/mpg/1.mpg: No such file\r\n", ""},  // an input, not an output
        {"ERR:  Error 0 -- Success -- writing data\r\n", ""},               // no reason to give
        {"INFO: 1 subtitles added, 0 subtitles skipped, stream: 32, offset: 0.53\r\n", ""},
        {"", ""},
    };
    for (const auto& [output, cause] : cases)
        EXPECT_EQ(ToolWriteFailureCause(output), cause) << output;
}

// The tools run in the work folder without the program moving there: relative paths the rest of the
// program holds must keep their meaning.
TEST(AuthoringRun, LeavesTheProgramsCurrentDirectoryAlone) {
    // The default member initialiser saves the directory when restore is made; the destructor
    // returns there when the test ends.
    struct Restore {
        fs::path folder = fs::current_path();
        ~Restore() { fs::current_path(folder); }
    } restore;
    TempFolder start("start");
    TempFolder root("in-place");
    // The run starts from an unrelated folder; the tools must work in the work folder without this
    // changing.
    fs::current_path(start.path());
    Job job(root.path(), test::ProgramFolder());
    job.useSegments({test::FixtureSegments("NTSC").begin(), test::FixtureSegments("NTSC").begin() + 1});
    HookRecorder run;

    RunAuthoring(job.authoring, run.hooks(job));

    // equivalent compares the folders themselves, so different spellings of the same path still
    // match.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), start.path())) << fs::current_path();
    EXPECT_TRUE(run.messages.empty());
    EXPECT_TRUE(job.authoringLog.hasSuccessMarker()) << LogText(job.authoringLog);
    EXPECT_TRUE(Authored(root.path()));
}

#ifdef SLIDORA_HAVE_CONVERSION
// The chain as the job runs it: recordings converted by the program's own converter, then authored.
TEST(AuthoringRun, ProgramsOwnConversionAuthors) {
    TempFolder root("converted");
    Job job(root.path(), test::ProgramFolder(), "PAL", 3);
    for (int i = 0; i < 2; ++i) {
        const std::string avi = root.path() + "/avi/" + std::to_string(i) + ".avi";
        std::string out;
        // A one-second 320x240 AVI at 10 frames per second with msvideo1 video and PCM audio, for
        // the converter to turn into a PAL segment.
        ASSERT_EQ(test::RunShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=320x240:r=10 -f lavfi -i "
                                 "sine=r=22050 -t 1 -c:v msvideo1 -c:a pcm_s16le " +
                                     ShellQuote(avi),
                                 &out),
                  0)
            << out;
        job.segments.push_back({avi, root.path() + "/mpg/" + std::to_string(i) + ".mpg"});
        // Each recording is converted into its mpg entry before authoring begins.
        ConvertSegment(job.segments.back(), job.settings.video, job.view);
    }
    RunAuthoring(job.authoring, ConvertMenuStillOf(job));
    EXPECT_TRUE(job.authoringLog.hasSuccessMarker());
    ASSERT_TRUE(Authored(root.path()));
    std::string out;
    EXPECT_EQ(
        test::RunShell(
            test::TestToolFolder() + "slidora_dvdnav_walk " + ShellQuote(root.path() + "/dvd") + " 2", &out),
        0)
        << out;
}

// The menu buttons are drawn in frame pixels, so the cover must reach the menu video 1:1, whatever the
// display aspect: the "Play" label has to stay inside its button.
TEST(AuthoringRun, CoverReachesTheMenuVideoPixelForPixel) {
    // The shipped cover picture, in 32-bit RGB so its pixels compare directly with the decoded
    // frame.
    const QImage cover = QImage(QString::fromStdString(test::ProgramFolder() + "temp/backgroundp.bmp"))
                             .convertToFormat(QImage::Format_RGB32);
    for (int aspectCode : {2, 3}) {
        SCOPED_TRACE(aspectCode);
        TempFolder root("cover-video");
        Job job(root.path(), test::ProgramFolder(), "NTSC", aspectCode);
        MakeMenuVideo(job.authoring, [&job](const QImage& still, const std::string& menuVideoFile) {
            ConvertMenuStill(still, menuVideoFile, job.settings.video, job.settings.ProgramFolder, job.view);
        });
        FfmpegDecoder decoder;
        ASSERT_TRUE(decoder.load(""));
        const QImage frame = decoder.decodeFirstFrame(job.tree.file("m0.mpg"));
        // An NTSC menu frame is 720x480 for both aspect codes.
        ASSERT_EQ(frame.size(), QSize(720, 480));
        double difference = 0;
        int count = 0;
        // Mean grey difference over the area x 110 to 360 and y 50 to 90, 251 by 41 pixels, must
        // stay under 12.
        for (int y = 50; y <= 90; ++y) {
            for (int x = 110; x <= 360; ++x, ++count)
                difference += std::abs(qGray(frame.pixel(x, y)) - qGray(cover.pixel(x, y)));
        }
        EXPECT_LT(difference / count, 12.0);
    }
}

// The job's window as the stages see it: only its message boxes matter here.
class MessageWindow : public JobView {
  public:
    std::vector<std::string> messages;
    test::RecordingView view;
    void showPreview(const QImage& f) override { view.showPreview(f); }
    void setSegmentPercent(int p) override { view.setSegmentPercent(p); }
    void setTotalProgress(int s, int m) override { view.setTotalProgress(s, m); }
    void showAuthoringPanel() override { view.showAuthoringPanel(); }
    void setBusyCursor(bool b) override { view.setBusyCursor(b); }
    void processEvents() override { view.processEvents(); }
    void reportStatus(const std::string& t) override { view.reportStatus(t); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
};

TEST(AuthoringRun, ErrorReachesTheViewsMessageBox) {
    {
        TempFolder root("window");
        Job job(root.path(), test::ProgramFolder());
        MessageWindow window;
        // The authoring job is built by hand with this window as its view, so messages reach the
        // window and not job.view.
        AuthoringJob authoring{job.tree,     job.settings,     job.segments, window,
                               job.progress, job.authoringLog, job.slides};
        RunAuthoring(authoring, ConvertMenuStillOf(job));
        EXPECT_EQ(window.messages, std::vector<std::string>{"Error"});
        EXPECT_EQ(job.authoringLog.lines().back(), "slide 1");
    }
    {
        TempFolder root("no-window");
        Job job(root.path(), test::ProgramFolder());
        // The same empty run through the job's own view must not throw, and must still show
        // "Error".
        EXPECT_NO_THROW(RunAuthoring(job.authoring, ConvertMenuStillOf(job)));
        EXPECT_EQ(job.view.messages, std::vector<std::string>{"Error"})
            << "an empty slide list must not end quietly";
    }
}
#endif

}  // namespace
}  // namespace slidora

// The program's segment and menu-still conversions over the real library, with a view that records
// what the window would show.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "conversion.h"
#include "recording_view.h"
#include "small_file_system.h"
#include "tvc_fixtures.h"
#include "write_failure.h"

namespace slidora {
namespace {

using test::Clip;
using test::ClipRecipe;
using test::Codec;
using test::PixelAt;
using test::Probe;
using test::RecordingView;
using test::TempDir;

// What the Convert job hands the conversions over, with a view in place of the window.
struct Job {
    // Width is always 720 and the height follows the standard: "NTSC" gives 480 and any other
    // string gives 576. For example, Job("PAL", 2) asks for 720x576 with aspect code 2, which the
    // PAL test expects to probe as 4:3, while code 3 is expected as 16:9.
    Job(const std::string& standard, int aspectCode)
        : format{standard, 720, standard == "NTSC" ? 480 : 576, aspectCode} {}
    // The menu-still conversion gets this folder. The silence test swaps in an empty temporary
    // folder so that the sound file it needs cannot be found there.
    std::string programFolder = SLIDORA_TEST_PROGRAM_DIR;
    VideoFormat format;
    // The picture and the output name are read only by convertMenuStill. A default, empty picture
    // is the case that yields "err1".
    QImage menuPicture;
    std::string menuVideoFile;
    // The recorded percents, statuses, previews, messages and cursor changes add up over every
    // call made on the same Job.
    RecordingView view;
    // Every call passes the one shared format and view, so a second call's records are appended
    // after the first call's records.
    void convert(const RecordedSegment& segment) { ConvertSegment(segment, format, view); }
    void convertMenuStill() { ConvertMenuStill(menuPicture, menuVideoFile, format, programFolder, view); }
};

// The clip is 30 fps for 10 s, which gives the 300 frames. The 441000 samples are 10 s at 44100
// Hz. The expected 33 is frame 100 out of 300, that is 33.3 percent truncated.
TEST(ConvertSegment, ShowsFramesAndProgressAndWritesTheDvdFile) {
    TempDir dir;
    // 300 frames, blue, with the last second red.
    const std::string avi = Clip(
        {Codec::MsVideo1, 96, 72, 30, 10, true, "color=c=blue", "drawbox=enable='gte(t,9)':c=red:t=fill"});
    Job job("NTSC", 3);
    job.convert({avi, dir.file("1.mpg")});

    // Probe gives stream and format properties as text, keyed "stream.field".
    auto p = Probe(dir.file("1.mpg"));
    EXPECT_EQ(p["video.height"], "480");
    EXPECT_EQ(p["video.display_aspect_ratio"], "16:9");
    EXPECT_EQ(p["audio.codec_name"], "ac3");

    // The bar runs 0..100 over the 300 frames: 33 at frame 100.
    ASSERT_FALSE(job.view.percents.empty());
    // The bar never moves backwards, and it must end on exactly 100.
    EXPECT_TRUE(std::is_sorted(job.view.percents.begin(), job.view.percents.end()));
    EXPECT_EQ(job.view.percents.back(), 100);
    EXPECT_NE(std::find(job.view.percents.begin(), job.view.percents.end(), 33), job.view.percents.end());
    // Events are processed at least once per converted frame, so the window keeps being served
    // during the whole conversion.
    EXPECT_GE(job.view.eventRuns, 300);

    // The busy cursor is switched on once at the start and off once at the end, with no other
    // changes in between.
    EXPECT_EQ(job.view.busyCursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(job.view.statuses.front(), "Total frames:  300");
    EXPECT_EQ(job.view.statuses[1], "Total samples: 441000");
    EXPECT_EQ(job.view.statuses[2], "Starting conversion...");
    EXPECT_EQ(job.view.statuses[3], "Preparing conversion...");
    // The last progress line counts every frame and every sample, with no time left.
    EXPECT_TRUE(job.view.saidLineStarting("Frame: 300, Sample: 441000, Time Left: 0:00:00"));
    EXPECT_TRUE(job.view.saidLineStarting("Processing time: 0:00:"));
    EXPECT_EQ(job.view.statuses.back(), "Conversion ended.");

    // The preview holds the last converted frame: red.
    EXPECT_EQ(job.view.previews, 300);
    ASSERT_EQ(job.view.lastPreview.size(), QSize(281, 201));
    const QColor centre = job.view.lastPreview.pixelColor(140, 100);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.blue(), 60);
}

// The source is 15 fps with no sound. The output must still be PAL at 25 fps and must carry two
// audio channels.
TEST(ConvertSegment, PalFourThreeAndSilentRecording) {
    TempDir dir;
    Job job("PAL", 2);
    job.convert({Clip({Codec::LosslessX264, 176, 144, 15, 1, false}), dir.file("2.mpg")});
    auto p = Probe(dir.file("2.mpg"));
    EXPECT_EQ(p["video.height"], "576");
    EXPECT_EQ(p["video.r_frame_rate"], "25/1");
    EXPECT_EQ(p["video.display_aspect_ratio"], "4:3");
    EXPECT_EQ(p["audio.channels"], "2");
    EXPECT_FALSE(std::filesystem::exists("unused.mpg"));
}

// The folder path is the temporary dir plus 150 'a's plus 150 'b's. The ASSERT makes sure the full
// input name really reaches 300 characters before the conversion is tried.
TEST(ConvertSegment, APathLongerThanTheLibrarysOldNameBufferIsConverted) {
    TempDir dir;
    const std::filesystem::path deep =
        std::filesystem::path(dir.path()) / std::string(150, 'a') / std::string(150, 'b');
    std::filesystem::create_directories(deep);
    const std::string avi = (deep / "1.avi").string(), mpg = (deep / "1.mpg").string();
    ASSERT_GE(avi.size(), 300u);
    std::filesystem::copy_file(Clip({Codec::MsVideo1, 96, 72, 15, 1, false}), avi);
    Job job("PAL", 2);
    job.convert({avi, mpg});
    EXPECT_EQ(Probe(mpg)["video.height"], "576");
    EXPECT_FALSE(job.view.percents.empty());
}

// A missing input must not throw. It reports 0 frames, explains itself with "cannot find <path>",
// restores the cursor and creates no output.
TEST(ConvertSegment, AMissingRecordingLeavesTheBarAloneAndSaysWhy) {
    TempDir dir;
    Job job("NTSC", 2);
    EXPECT_NO_THROW(job.convert({dir.file("missing.avi"), dir.file("1.mpg")}));
    EXPECT_TRUE(job.view.percents.empty());
    EXPECT_EQ(job.view.statuses.front(), "Total frames:  0");
    EXPECT_TRUE(job.view.saidLineStarting("cannot find " + dir.file("missing.avi")));
    EXPECT_EQ(job.view.statuses.back(), "Conversion ended.");
    EXPECT_EQ(job.view.busyCursor, (std::vector<bool>{true, false}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("1.mpg")));
}

// onEvents runs inside the conversion's own event processing. Starting the menu-still conversion
// from there must throw std::logic_error, and the first conversion must still finish its file.
TEST(ConvertSegment, RefusesASecondConversion) {
    Job job("NTSC", 2);
    TempDir dir;
    int refused = 0;
    job.view.onEvents = [&] {
        try {
            job.convertMenuStill();
        } catch (const std::logic_error&) {
            ++refused;
        }
    };
    job.convert({Clip({Codec::MsVideo1, 96, 72, 15, 1, false}), dir.file("1.mpg")});
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("1.mpg")));
}

// The red 360x240 block is half the width and half the height of a 720x480 frame. Green starts at
// x = 720 and yellow at y = 480, both just outside such a frame.
QImage MenuPicture() {
    // Bigger than the frame: blue, a red top-left quarter of the frame, green beyond the frame's right
    // edge and yellow below its bottom edge, which must not reach the video.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 360, 240, Qt::red);
    painter.fillRect(720, 0, 80, 600, Qt::green);
    painter.fillRect(0, 480, 800, 120, Qt::yellow);
    return picture;
}

// There are 90 video packets over 3 s, which is 30 per second for NTSC. AuthorTitle's exit code 0
// means the still can be authored as a DVD title.
TEST(ConvertMenuStill, ThreeSecondsOfTheTopLeftFrameSizePart) {
    TempDir dir;
    Job job("NTSC", 2);
    job.menuPicture = MenuPicture();
    job.menuVideoFile = dir.file("m0.mpg");
    job.convertMenuStill();

    EXPECT_TRUE(job.view.messages.empty());
    EXPECT_TRUE(job.view.percents.empty());
    EXPECT_EQ(job.view.previews, 0);
    EXPECT_EQ(test::CountVideoPackets(job.menuVideoFile), 90);
    auto p = Probe(job.menuVideoFile);
    EXPECT_NEAR(std::stod(p["format.duration"]), 3.0, 0.1);
    EXPECT_EQ(p["audio.codec_name"], "ac3");
    EXPECT_EQ(test::AuthorTitle(job.menuVideoFile, dir.file("dvd"), true).exitCode, 0);

    // One frame is decoded at 1.5 s as 720x480 RGB. The points (712, 300) and (500, 474) lie just
    // inside the right and bottom edges. There the picture is blue, and green or yellow would mean
    // the picture was scaled instead of cut.
    const auto rgb = test::DecodeRgb(job.menuVideoFile, 1.5, 720, 480);
    ASSERT_FALSE(rgb.empty());
    const auto red = PixelAt(rgb, 720, 100, 100);
    const auto blue = PixelAt(rgb, 720, 600, 100);
    const auto rightEdge = PixelAt(rgb, 720, 712, 300);
    const auto bottomEdge = PixelAt(rgb, 720, 500, 474);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.b, 60);
    EXPECT_GT(blue.b, 200);
    for (const auto& edge : {rightEdge, bottomEdge}) {
        EXPECT_GT(edge.b, 180) << "only the top-left frame-size part is shown";
        // Green and yellow both have a high green part, so a low green value rules out both of
        // them at once.
        EXPECT_LT(edge.g, 80);
    }
}

// Without a picture, the only visible outcome is the "err1" message. No file is created and the
// cursor is still restored.
TEST(ConvertMenuStill, WithoutAPictureShowsErr1AndWritesNothing) {
    TempDir dir;
    Job job("PAL", 3);
    job.menuVideoFile = dir.file("m0.mpg");
    EXPECT_NO_THROW(job.convertMenuStill());
    ASSERT_FALSE(job.view.messages.empty());
    EXPECT_EQ(job.view.messages.front(), "err1");
    EXPECT_FALSE(std::filesystem::exists(job.menuVideoFile));
    EXPECT_EQ(job.view.busyCursor, (std::vector<bool>{true, false}));
}

// Pointing programFolder at an empty folder takes away the sound file. The conversion shows "err1"
// but still writes a 16:9 PAL video with AC-3 sound.
TEST(ConvertMenuStill, AMissingSilenceFileStillGivesAVideoWithSound) {
    TempDir dir;
    Job job("PAL", 3);
    job.programFolder = dir.path() + "/";
    job.menuPicture = MenuPicture();
    job.menuVideoFile = dir.file("m0.mpg");
    job.convertMenuStill();  // the missing sound file is one of the errors let pass
    EXPECT_NE(std::find(job.view.messages.begin(), job.view.messages.end(), "err1"), job.view.messages.end());
    auto p = Probe(job.menuVideoFile);
    EXPECT_EQ(p["video.height"], "576");
    EXPECT_EQ(p["video.display_aspect_ratio"], "16:9");
    EXPECT_EQ(p["audio.codec_name"], "ac3");
}

// The first file that cannot be written ends the job: both conversions throw one message naming the file
// and the system's reason, say nothing else ("err1" included) and leave no partial file, for a folder
// that is a file and for a full disk.
TEST(ConvertSegment, AFileThatCannotBeWrittenEndsTheJobWithItsNameAndWhy) {
    TempDir dir;
    // A plain file named "mpg" stands where a folder is expected, so any path under it fails with
    // "Not a directory".
    std::ofstream(dir.file("mpg")) << "a file where the folder should be";
    std::filesystem::create_directory(dir.file("full"));
    // This mounts a small file system on "full" when the environment allows. Otherwise only the
    // folder-that-is-a-file case is run.
    test::SmallFileSystem full(dir.file("full"), 64);
    struct Case {
        const char* what;
        std::string folder;
        const char* cause;
    };
    std::vector<Case> cases{{"a file for a folder", dir.file("mpg"), "Not a directory"}};
    if (full.mounted())
        cases.push_back({"a full disk", dir.file("full"), "No space left on device"});
    const std::string avi = Clip({Codec::MsVideo1, 96, 72, 15, 1, false});
    for (const Case& c : cases) {
        // Each case is run once as a segment conversion and once as a menu-still conversion, each
        // time with a fresh Job.
        for (const bool still : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (still ? ", menu still" : ", segment"));
            Job job("PAL", 2);
            job.menuPicture = MenuPicture();
            // menuVideoFile is set in both rounds, but the segment round writes "<folder>/1.mpg".
            // Either way the output lands in the folder that cannot be written.
            job.menuVideoFile = c.folder + "/m0.mpg";
            const std::string output = still ? job.menuVideoFile : c.folder + "/1.mpg";
            try {
                still ? job.convertMenuStill() : job.convert({avi, output});
                ADD_FAILURE() << "no error";
            } catch (const WriteFailure& e) {
                // The message must have the exact form "Cannot write <path>: <cause>.", for
                // example ".../mpg/1.mpg: Not a directory.", and path() must return the same
                // output name.
                EXPECT_EQ(std::string(e.what()), "Cannot write " + output + ": " + c.cause + ".");
                EXPECT_EQ(e.path(), output);
            }
            EXPECT_TRUE(job.view.messages.empty()) << job.view.messages.front();
            // The failure must reach the caller only through the exception, with no status line
            // that repeats it.
            EXPECT_FALSE(job.view.saidLineStarting("cannot write")) << "told twice";
            EXPECT_EQ(job.view.busyCursor, (std::vector<bool>{true, false}));
            if (full.mounted()) {
                // The mounted folder must be empty afterwards, so no partial output survives a
                // full disk.
                EXPECT_TRUE(std::filesystem::is_empty(dir.file("full")));
            }
        }
    }
    // The skip is reported only after the folder-as-file case has run, so those results still
    // count.
    if (!full.mounted())
        GTEST_SKIP() << "no small file system can be mounted here: the full disk is not tried";
}

}  // namespace
}  // namespace slidora

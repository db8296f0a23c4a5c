// The slide list: first-frame thumbnails through FFmpeg loaded at run time, and its loading failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "authoring_fixture.h"
#include "ffmpeg_decoder.h"
#include "slide_list.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::Job;
using test::TempFolder;

// Messages gathered by kCollect. Each test clears the list before building, because it is shared.
std::vector<std::string> g_messages;
const ShowMessageFn kCollect = [](const std::string& text) { g_messages.push_back(text); };

TEST(SlideList, OneEntryPerSegmentWithItsFirstFrame) {
    TempFolder root("slides");
    Job job(root.path(), test::ProgramFolder());
    std::vector<std::string> segments = test::FixtureSegments("NTSC");
    // A zero-filled file that cannot be decoded. It still gets an entry, with a black thumbnail
    // expected at index 3.
    segments.push_back(root.path() + "/mpg/not-a-video.mpg");
    test::RunShell("head -c 4096 /dev/zero > " + segments.back());
    job.useSegments(segments);

    g_messages.clear();
    ASSERT_TRUE(BuildSlideList(job.authoring, kCollect));
    EXPECT_TRUE(g_messages.empty());
    ASSERT_EQ(job.slides.size(), 4u);
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
    // Thumbnails go to temppic as a number from 0 to 999 with no leading zeros.
    const std::regex thumbnailName(root.path() + "/temppic/([0-9]|[1-9][0-9]|[1-9][0-9][0-9])\\.bmp");
    for (size_t i = 0; i < 4; ++i) {
        const SlideEntry& e = job.slides[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.caption, segments[i]);
        EXPECT_TRUE(std::regex_match(e.fileName, thumbnailName)) << e.fileName;
        ASSERT_FALSE(e.thumbnail.isNull());
        // The thumbnail is the list width wide and two thirds of that high, using integer
        // division.
        EXPECT_EQ(e.thumbnail.size(), QSize(kSlideListThumbnailWidth, kSlideListThumbnailWidth * 2 / 3));
        // MPEG-2 keeps solid colours within a few levels.
        const QRgb p = e.thumbnail.pixel(e.thumbnail.width() / 2, e.thumbnail.height() / 2);
        EXPECT_NEAR(qRed(p), qRed(expected[i]), 12);
        EXPECT_NEAR(qGreen(p), qGreen(expected[i]), 12);
        EXPECT_NEAR(qBlue(p), qBlue(expected[i]), 12);
    }
    EXPECT_GE(job.view.eventRuns, 5);
}

// A program folder whose "Lib" holds FFmpeg's libraries: links to the system's, one of them optionally
// replaced by a file that is no library.
void MakeLibFolder(const std::string& lib, const char* broken) {
    // Links each FFmpeg library to the system's copy, except the one named broken, which becomes a
    // text file.
    fs::create_directories(lib);
    for (const char* name : {"libavutil.so.57", "libswresample.so.4", "libswscale.so.6", "libavcodec.so.59",
                             "libavformat.so.59"}) {
        if (broken && std::string(name) == broken)
            test::RunShell("echo not a library > '" + lib + "/" + name + "'");
        else
            fs::create_symlink(fs::path(test::SystemFfmpegFolder()) / name, fs::path(lib) / name);
    }
}

TEST(SlideList, LibrariesFromTheProgramsLibFolder) {
    TempFolder program("program-good");
    MakeLibFolder(program.path() + "/Lib", nullptr);
    FfmpegDecoder decoder;
    // Loading from the given folder alone must be enough to decode a frame.
    ASSERT_TRUE(decoder.load(program.path() + "/Lib")) << decoder.error();
    EXPECT_FALSE(decoder.decodeFirstFrame(test::FixtureSegments("NTSC")[0]).isNull());
}

// With one library broken, the build returns false and reports once. The message is the text
// immediately followed by the folder path. The old slide list is kept, and no thumbnail is
// written.
TEST(SlideList, UnloadableLibrariesLeaveTheListAndSayWhere) {
    TempFolder program("program-broken");
    MakeLibFolder(program.path() + "/Lib", "libavformat.so.59");
    TempFolder root("slides-broken");
    Job job(root.path(), program.path() + "/");
    job.useSegments(test::FixtureSegments("NTSC"));
    job.addSlides({"kept.mpg"});

    g_messages.clear();
    EXPECT_FALSE(BuildSlideList(job.authoring, kCollect));
    EXPECT_EQ(g_messages, std::vector<std::string>{"Cannot load FFmpeg DLLs!" + program.path() + "/Lib"});
    ASSERT_EQ(job.slides.size(), 1u);
    EXPECT_EQ(job.slides[0].caption, "kept.mpg");
    EXPECT_TRUE(fs::is_empty(root.path() + "/temppic"));
}

}  // namespace
}  // namespace slidora

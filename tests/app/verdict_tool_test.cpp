// The verdict on what the real authoring tool prints: a failure on the video manager still prints the
// marker among the last lines, so only the authored tree tells it from a success.
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "authoring_log.h"
#include "console_tool.h"
#include "job_rules.h"

namespace slidora {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(VerdictOnRealToolOutput, MarkerWithoutTheVideoManagerIsAFailure) {
    TempDir work;
    const std::string shell = kShellPrefix;
    const std::string made =
        RunConsoleTool(shell +
                           "ffmpeg -nostdin -loglevel error -f lavfi -i color=c=blue:s=720x576:d=1 -f lavfi "
                           "-i anullsrc=r=48000:cl=stereo -t 1 -target pal-dvd title.mpg",
                       60000, {}, work.str());
    ASSERT_TRUE(std::filesystem::exists(work.path() / "title.mpg")) << made;

    struct Case {
        const char* name;
        const char* manager;
        bool success;
    } cases[] = {
        {"menu video missing", "<vmgm><menus><pgc><vob file=\"missing-menu.mpg\"/></pgc></menus></vmgm>",
         false},
        {"plain manager", "<vmgm/>", true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(work.path() / "dvd");
        WriteFile(work.path() / "dvd.xml", std::string("<dvdauthor dest=\"dvd\">") + c.manager +
                                               "<titleset><titles><pgc><vob file=\"title.mpg\"/></pgc>"
                                               "</titles></titleset></dvdauthor>\n");
        // A memo wide enough that no line wraps: the tool's own last lines decide.
        AuthoringLog log(100000);
        log.append(
            RunConsoleTool(shell + "dvdauthor -x dvd.xml", 60000, {{"VIDEO_FORMAT", "PAL"}}, work.str()));
        EXPECT_TRUE(log.hasSuccessMarker()) << c.name;  // the marker alone would say success both times
        EXPECT_EQ(JobSucceeded(log, WorkTree::At(work.str())), c.success) << c.name;
    }
}

TEST(VerdictOnRealToolOutput, ALongWorkRootDoesNotHideTheMarker) {
    // The marker line names the work root; in the memo's width it wraps into many display lines.
    TempDir base;
    const std::filesystem::path work = base.path() / std::string(200 - base.str().size() - 1, 'w');
    std::filesystem::create_directories(work);
    ASSERT_EQ(work.string().size(), 200u);
    const std::string shell = kShellPrefix;
    RunConsoleTool(shell +
                       "ffmpeg -nostdin -loglevel error -f lavfi -i color=c=blue:s=720x576:d=1 -f lavfi "
                       "-i anullsrc=r=48000:cl=stereo -t 1 -target pal-dvd title.mpg",
                   60000, {}, work.string());
    WriteFile(work / "dvd.xml", "<dvdauthor dest=\"" + (work / "dvd").string() +
                                    "\"><vmgm/><titleset><titles><pgc><vob file=\"title.mpg\"/></pgc>"
                                    "</titles></titleset></dvdauthor>\n");
    // The entries around the tool's output, as the authoring run makes them.
    AuthoringLog log;
    log.append("Authoring DVD...");
    log.append(
        RunConsoleTool(shell + "dvdauthor -x dvd.xml", 60000, {{"VIDEO_FORMAT", "PAL"}}, work.string()));
    log.append("Completed");
    ASSERT_TRUE(std::filesystem::exists(work / "dvd/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_GT(log.count(), log.printedLines().size());  // the display still wraps
    EXPECT_TRUE(JobSucceeded(log, WorkTree::At(work.string())));
}

}  // namespace
}  // namespace slidora

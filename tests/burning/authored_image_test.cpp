// A DVD with menus, authored by the authoring stage, written to an image by the burner: a player
// (libdvdnav) must walk its menus on the image exactly as on the folder.
#include <gtest/gtest.h>
#include <filesystem>

#include "authoring_fixture.h"
#include "authoring_run.h"
#include "console_tool.h"
#include "open_burner.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;

TEST(AuthoredImage, MenusWalkOnTheImageAsOnTheFolder) {
    test::TempFolder base("burned");
    const std::string root = base.path() + "/work";
    test::Job job(root, test::ProgramFolder(), "NTSC", 2);
    const auto& segments = test::FixtureSegments("NTSC");
    job.useSegments({segments.begin(), segments.begin() + 2});
    std::vector<std::string> messages;
    AuthoringHooks hooks;
    hooks.showMessage = [&](const std::string& m) { messages.push_back(m); };
    hooks.convertMenuStill = test::EncodeMenuStill(job);
    RunAuthoring(job.authoring, hooks);
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(fs::exists(root + "/dvd/VIDEO_TS/VIDEO_TS.IFO"));

    const std::string iso = base.path() + "/menus.iso";
    std::string error;
    ASSERT_TRUE(WriteDvdImage(root + "/dvd", iso, error, nullptr)) << error;

    std::string walk;
    EXPECT_EQ(test::RunShell(test::TestToolFolder() + "slidora_dvdnav_walk " + ShellQuote(iso) + " 2", &walk),
              0)
        << walk;
    std::string fromFolder, fromImage;
    ASSERT_EQ(
        test::RunShell("lsdvd " + ShellQuote(root + "/dvd") + " 2>/dev/null | grep '^Title'", &fromFolder),
        0);
    ASSERT_EQ(test::RunShell("lsdvd " + ShellQuote(iso) + " 2>/dev/null | grep '^Title'", &fromImage), 0);
    EXPECT_EQ(fromImage, fromFolder);
}

}  // namespace
}  // namespace slidora

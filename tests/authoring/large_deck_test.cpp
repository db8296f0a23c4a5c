// Decks beyond one title set's menus, authored with the real spumux and dvdauthor and walked by their
// buttons with libdvdnav.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "authoring_fixture.h"
#include "authoring_run.h"
#include "authoring_scripts.h"
#include "console_tool.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::Job;
using test::TempFolder;

AuthoringHooks QuietHooks(const Job& job, std::vector<std::string>& messages) {
    AuthoringHooks h;
    h.showMessage = [&messages](const std::string& text) { messages.push_back(text); };
    h.convertMenuStill = test::EncodeMenuStill(job);
    return h;
}

struct WalkedSlide {
    int titleSet;
    long long lengthMs;
};

// Runs the walk; returns its slides in "next" order as it printed them.
std::vector<WalkedSlide> Walk(const std::string& dvd, int slides) {
    std::string out;
    const int rc = test::RunShell(
        test::TestToolFolder() + "slidora_dvdnav_walk " + ShellQuote(dvd) + " " + std::to_string(slides),
        &out);
    EXPECT_EQ(rc, 0) << out;
    std::vector<WalkedSlide> walked;
    const std::regex line(R"(slide (\d+): title set (\d+) menu \d+, length (\d+) ms)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        walked.push_back({std::stoi((*it)[2]), std::stoll((*it)[3])});
    return walked;
}

// 130 slides: title set 1 holds the cover and 98, title set 2 the other 32. Slide k's segment lasts
// 0.4 s + 0.2 s x (k mod 5), so the walk's menu lengths show that every slide is reached in show order.
TEST(LargeDeck, HundredAndThirtySlidesNavigateAcrossTitleSets) {
    constexpr int kSlides = 130;
    constexpr int kKinds = 5;
    TempFolder root("deck130");
    Job job(root.path(), test::ProgramFolder());
    std::vector<std::string> kinds;
    for (int c = 0; c < kKinds; ++c) {
        kinds.push_back(root.path() + "/kind" + std::to_string(c) + ".mpg");
        test::MakeSegment(kinds.back(), "0x" + std::to_string(20 + 15 * c) + "4080", "NTSC", 0.4 + 0.2 * c);
    }
    std::vector<std::string> segments;
    for (int k = 1; k <= kSlides; ++k) {
        segments.push_back(root.path() + "/mpg/" + std::to_string(k) + ".mpg");
        fs::create_hard_link(kinds[size_t(k % kKinds)], segments.back());
    }
    job.useSegments(segments);
    std::vector<std::string> messages;

    RunAuthoring(job.authoring, QuietHooks(job, messages));

    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(job.authoringLog.hasSuccessMarker());
    ASSERT_TRUE(fs::exists(root.path() + "/dvd/VIDEO_TS/VIDEO_TS.IFO"));
    std::string out;
    EXPECT_EQ(test::RunShell("lsdvd " + ShellQuote(root.path() + "/dvd"), &out), 0) << out;
    EXPECT_NE(out.find("Title: 02"), std::string::npos) << out;

    const std::vector<WalkedSlide> walked = Walk(root.path() + "/dvd", kSlides);
    ASSERT_EQ(walked.size(), size_t(kSlides));
    std::map<int, long long> lengthOfKind;
    for (int k = 1; k <= kSlides; ++k) {
        const WalkedSlide& w = walked[size_t(k - 1)];
        EXPECT_EQ(w.titleSet, k <= 98 ? 1 : 2) << "slide " << k;
        lengthOfKind.emplace(k % kKinds, w.lengthMs);
        EXPECT_EQ(w.lengthMs, lengthOfKind[k % kKinds]) << "slide " << k << " shows another slide's video";
    }
    for (int c = 1; c < kKinds; ++c)
        EXPECT_GT(lengthOfKind[c], lengthOfKind[c - 1] + 100);
}

// Title sets split by size can hold the cover alone or a single slide: the jumps through the video
// manager must still lead everywhere.
TEST(LargeDeck, UnevenTitleSetsNavigate) {
    TempFolder root("uneven");
    Job job(root.path(), test::ProgramFolder());
    const auto& segments = test::FixtureSegments("NTSC");
    job.useSegments({segments[0], segments[1], segments[2], segments[0]});
    std::vector<std::string> messages;
    RunAuthoring(job.authoring, QuietHooks(job, messages));
    ASSERT_TRUE(job.authoringLog.hasSuccessMarker());

    const std::string w = root.path() + "/";
    WriteTextFile(w + "uneven.xml",
                  AuthoringScript(w, w + "uneven", {{0, 0}, {0, 1}, {1, 2}, {3, 1}}, "NTSC", "4:3"));
    std::string out;
    ASSERT_EQ(test::RunShell("VIDEO_FORMAT=NTSC dvdauthor -x " + ShellQuote(w + "uneven.xml"), &out), 0)
        << out;
    EXPECT_EQ(out.find("ERR:"), std::string::npos) << out;
    const std::vector<WalkedSlide> walked = Walk(w + "uneven", 4);
    ASSERT_EQ(walked.size(), 4u);
    EXPECT_EQ(walked[0].titleSet, 2);
    EXPECT_EQ(walked[1].titleSet, 3);
    EXPECT_EQ(walked[2].titleSet, 3);
    EXPECT_EQ(walked[3].titleSet, 4);
}

}  // namespace
}  // namespace slidora

// How the slide menus are spread over title sets, and that no script for any deck size asks dvdauthor for
// more than DVD-Video allows.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "authoring_fixture.h"
#include "authoring_run.h"
#include "authoring_scripts.h"
#include "disc_layout.h"

namespace slidora {
namespace {

using test::Job;
using test::TempFolder;

constexpr std::uint64_t kSmall = 1000000;    // a short slide
constexpr std::uint64_t kLarge = 300000000;  // a long one: three fill a menu VOB
constexpr std::uint64_t kCover = 2000000;

std::vector<std::uint64_t> Slides(int count, std::uint64_t bytes) {
    return std::vector<std::uint64_t>(size_t(count), bytes);
}

TEST(TitleSetPlan, SpreadsSlidesByMenuCountAndMenuVobSize) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> slides;
        std::vector<TitleSetMenus> expected;
    } cases[] = {
        {"no slides: the cover alone", {}, {{0, 0}}},
        {"98 slides fill title set 1 beside the cover", Slides(98, kSmall), {{0, 98}}},
        {"the 99th opens title set 2", Slides(99, kSmall), {{0, 98}, {98, 1}}},
        {"130 slides", Slides(130, kSmall), {{0, 98}, {98, 32}}},
        {"a full title set 2", Slides(197, kSmall), {{0, 98}, {98, 99}}},
        {"and one more", Slides(198, kSmall), {{0, 98}, {98, 99}, {197, 1}}},
        {"long slides: three to a menu VOB", Slides(7, kLarge), {{0, 3}, {3, 3}, {6, 1}}},
        {"a slide that fills a menu VOB leaves the cover alone",
         {1052000000, kSmall},
         {{0, 0}, {0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanTitleSets(c.slides, kCover), c.expected);
    }
}

TEST(TitleSetPlan, LargestDeckFillsEveryTitleSetAndOneMoreIsRefused) {
    ASSERT_GE(kMaxDeckSlides, 999);
    const auto sets = PlanTitleSets(Slides(kMaxDeckSlides, kSmall), kCover);
    ASSERT_EQ(int(sets.size()), kMaxTitleSets);
    EXPECT_EQ(sets.front(), (TitleSetMenus{0, kMaxMenusPerDomain - 1}));
    EXPECT_EQ(sets.back(), (TitleSetMenus{kMaxDeckSlides - kMaxMenusPerDomain, kMaxMenusPerDomain}));
    EXPECT_THROW(PlanTitleSets(Slides(kMaxDeckSlides + 1, kSmall), kCover), std::length_error);
    // A single slide beyond a menu VOB can go nowhere.
    EXPECT_THROW(PlanTitleSets({kSmall, kMenuVobLimitBytes}, kCover), std::length_error);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every menu domain of a script holds at most 99 menus, and every jump names a menu that exists in the
// domain it names.
void ExpectWithinDvdLimits(const std::string& script, int slides) {
    std::vector<int> menusPerDomain;  // [0] the video manager, then each title set
    const std::regex tag("<vmgm>|<titleset>|<pgc[ >]|</menus>");
    bool inMenus = false;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), tag); it != std::sregex_iterator();
         ++it) {
        const std::string t = it->str();
        if (t == "<vmgm>" || t == "<titleset>") {
            menusPerDomain.push_back(0);
            inMenus = true;
        } else if (t == "</menus>") {
            inMenus = false;
        } else if (inMenus) {
            ++menusPerDomain.back();
        }
    }
    ASSERT_LE(int(menusPerDomain.size()) - 1, kMaxTitleSets);
    int menuTotal = -1;  // the cover
    for (size_t d = 0; d < menusPerDomain.size(); ++d) {
        EXPECT_LE(menusPerDomain[d], kMaxMenusPerDomain) << "domain " << d;
        if (d > 0)
            menuTotal += menusPerDomain[d];
    }
    EXPECT_EQ(menuTotal, slides);

    // Jumps inside a title set: split the script at each title set to know the domain.
    const std::regex jump(R"(jump (vmgm )?menu +(\d+);|jump titleset (\d+) menu entry root;)");
    size_t domain = 0;
    size_t at = 0;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), jump); it != std::sregex_iterator();
         ++it) {
        while (true) {
            const size_t next = script.find("<titleset>", at);
            if (next == std::string::npos || next > size_t(it->position()))
                break;
            ++domain;
            at = next + 1;
        }
        const std::smatch& m = *it;
        if (m[3].matched) {
            EXPECT_LE(std::stoi(m[3]), int(menusPerDomain.size()) - 1) << m.str();
        } else {
            const size_t target = m[1].matched ? 0 : domain;
            EXPECT_LE(std::stoi(m[2]), menusPerDomain[target]) << m.str() << " in domain " << domain;
            EXPECT_GE(std::stoi(m[2]), 1) << m.str();
        }
    }
}

TEST(AuthoringScripts, EveryDeckSizeStaysWithinDvdLimits) {
    TempFolder root("limits");
    for (int slides : {1, 2, 98, 99, 130, 197, 198, kMaxDeckSlides}) {
        SCOPED_TRACE(slides);
        Job job(root.path(), test::ProgramFolder());
        std::vector<std::string> segments;
        for (int k = 1; k <= slides; ++k)
            segments.push_back(root.path() + "/mpg/" + std::to_string(k) + ".mpg");
        job.addSlides(segments);
        WriteAuthoringScript(job.authoring);
        const std::string script = ReadFile(root.path() + "/dvd.xml");
        ExpectWithinDvdLimits(script, slides);
        // Up to 98 slides the disc keeps its one title set and its empty video manager.
        EXPECT_EQ(script.find("<vmgm></vmgm>") != std::string::npos, slides <= 98);
    }
}

}  // namespace
}  // namespace slidora

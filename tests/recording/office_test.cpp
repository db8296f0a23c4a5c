// The office module against a real LibreOffice under a private X server: timelines of presentations the
// fixture maker wrote, bad files, and an office that cannot start. One office serves the whole suite.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "fixture_slides.h"
#include "office_api.h"
#include "office_fixtures.h"
#include "scoped_env.h"
#include "slide_size_file.h"
#include "timing_plan.h"
#include "xvfb_server.h"

namespace fs = std::filesystem;

namespace slidora {
namespace {

struct Fixture {
    const char* name;
    const char* slides;
    std::vector<std::string> plan;
    std::vector<std::string> pptPlan = {};  // where the .ppt file keeps other times
};

const Fixture kFixtures[] = {
    {"worked", "|click:0.5:0;with:1.25:0;after:1:0.5;click:2:0", {"2", "2", "3.750", "3.000"}},
    {"withfirst", "click:1:0|with:1.5:0;click:0.25:0", {"2", "2.000", "2.500", "1.250"}},
    {"afterfirst", "after:0.5:0.25;with:0.5:0|", {"1.750", "2"}},
    {"plain", "||", {"2", "2", "2"}},
    {"interactive", "click:1:0;shape:2:0;with:0.5:0", {"2", "2.000"}},
    // A hidden slide and slides that move on by themselves, as each format keeps them.
    // Written to .ppt and read back, the office's slide times grow by 2.4 %: the plan follows the file, as
    // the show does.
    {"showing", "auto:1|hidden;click:1:0|click:1:0;auto:2", {"1.000", "2", "3.000"}, {"1.024", "2", "3.048"}},
    // A .ppt file keeps a transition's speed, not its time: 1.5 s comes back as 1 s.
    {"entering",
     "transition:1.5;auto:1|transition:1;click:1:0;auto:1",
     {"2.500", "2", "2.000"},
     {"2.024", "2", "2.024"}},
};
const char* const kFormats[] = {".pptx", ".ppt", ".odp"};

class OfficeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tempFolder_ = test::UsePrivateTempFolder();
        xvfb_ = std::make_unique<test::XvfbServer>(1024, 768, 24);
        xvfb_->exportDisplay();
        std::vector<std::pair<std::string, std::string>> wanted;
        for (const auto& f : kFixtures) {
            for (const char* ext : kFormats)
                wanted.emplace_back(f.slides, ext);
        }
        const auto made = test::CachedPresentations(wanted);
        size_t i = 0;
        for (const auto& f : kFixtures) {
            for (const char* ext : kFormats)
                files_[std::string(f.name) + ext] = made[i++];
        }
        office_ = StartPresentationOffice();
    }

    static void TearDownTestSuite() {
        office_.reset();
        xvfb_.reset();
        std::error_code ec;
        fs::remove_all(tempFolder_, ec);
    }

    // The cached file for a fixture name and extension.
    static std::string Path(const std::string& name, const std::string& ext) {
        const std::string key = name + ext;
        return files_.count(key) ? files_.at(key) : key;
    }

    static std::string tempFolder_;
    static std::map<std::string, std::string> files_;
    static std::unique_ptr<test::XvfbServer> xvfb_;
    static std::unique_ptr<PresentationOffice> office_;
};

std::string OfficeTest::tempFolder_;
std::map<std::string, std::string> OfficeTest::files_;
std::unique_ptr<test::XvfbServer> OfficeTest::xvfb_;
std::unique_ptr<PresentationOffice> OfficeTest::office_;

TEST_F(OfficeTest, PlansFromPresentationsInEveryFormat) {
    for (const auto& f : kFixtures) {
        for (const char* ext : kFormats) {
            const std::string file = Path(f.name, ext);
            SCOPED_TRACE(file);
            ASSERT_NO_THROW(office_->openPresentation(file));
            EXPECT_EQ(office_->slideCount(), static_cast<int>(test::ParseFixture(f.slides).size()));
            // What the file tells without an office is what the office reads from it.
            const std::optional<SlideSize> declared = ReadSlideSize(file);
            if (std::string(ext) == ".ppt") {
                EXPECT_FALSE(declared.has_value());
            } else {
                const SlideSize slides = office_->slideSize();
                ASSERT_TRUE(declared.has_value());
                EXPECT_NEAR(declared->width, slides.width, 2);
                EXPECT_NEAR(declared->height, slides.height, 2);
            }
            const bool ppt = std::string(ext) == ".ppt" && !f.pptPlan.empty();
            EXPECT_EQ(BuildTimingPlan(office_->readTimeline()).segmentLengths, ppt ? f.pptPlan : f.plan);
            office_->closePresentation();
        }
    }
}

TEST_F(OfficeTest, ReadsEffectTimesAndTriggers) {
    office_->openPresentation(Path("worked", ".pptx"));
    const auto slides = office_->readTimeline();
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_TRUE(slides[0].effects.empty());
    const auto& e = slides[1].effects;
    ASSERT_EQ(e.size(), 4u);
    const EffectTiming expected[] = {{1, 0.5, 0}, {2, 1.25, 0}, {3, 1, 0.5}, {1, 2, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].triggerType, expected[i].triggerType) << i;
        EXPECT_NEAR(e[i].duration, expected[i].duration, 1e-6) << i;
        EXPECT_NEAR(e[i].delay, expected[i].delay, 1e-6) << i;
    }
    office_->closePresentation();
}

TEST_F(OfficeTest, BadFilesFailWithAMessage) {
    const std::string text = tempFolder_ + "/notes.ppt";
    std::ofstream(text) << "These are not slides.\n";
    const std::string truncated = tempFolder_ + "/truncated.pptx";
    {
        std::ifstream in(Path("worked", ".pptx"), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncated, std::ios::binary) << data.substr(0, data.size() / 2);
    }
    const std::pair<std::string, const char*> cases[] = {
        {tempFolder_ + "/missing.pptx", "does not exist"},
        {text, "not a presentation"},
        {truncated, "open"},
    };
    for (const auto& [file, words] : cases) {
        try {
            office_->openPresentation(file);
            ADD_FAILURE() << file << " opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
    // The office is still usable after the failures.
    office_->openPresentation(Path("plain", ".pptx"));
    EXPECT_EQ(office_->slideCount(), 3);
    office_->closePresentation();
}

TEST_F(OfficeTest, OfficeMissingFromPathCannotStart) {
    test::ScopedEnv path("PATH", "/nonexistent");
    try {
        StartPresentationOffice();
        ADD_FAILURE() << "started without soffice";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("soffice"), std::string::npos) << e.what();
    }
}

TEST_F(OfficeTest, EndingTheOfficeLeavesNoProcessOrProfile) {
    // A profile left by a program that died is removed by the next start; one whose owner lives, or
    // whose owner is unknown, is not touched.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    const std::pair<std::string, std::string> profiles[] = {
        {tempFolder_ + "/slidora-office-dead", std::to_string(dead)},
        {tempFolder_ + "/slidora-office-live", std::to_string(getpid())},
        {tempFolder_ + "/slidora-office-unknown", ""},
    };
    for (const auto& [dir, owner] : profiles) {
        fs::create_directories(dir + "/user");
        if (!owner.empty())
            std::ofstream(dir + "/owner") << owner << "\n";
    }
    // So are the office pipes such a program left in /tmp; a live program's pipe stays.
    const std::string pipes = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_slidora_";
    const std::string deadPipe = pipes + std::to_string(dead) + "_0_test";
    const std::string livePipe = pipes + std::to_string(getpid()) + "_99_test";
    for (const std::string& path : {deadPipe, livePipe}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        close(fd);
    }
    auto second = StartPresentationOffice();
    EXPECT_FALSE(fs::exists(profiles[0].first));
    EXPECT_TRUE(fs::exists(profiles[1].first));
    EXPECT_TRUE(fs::exists(profiles[2].first));
    EXPECT_FALSE(fs::exists(deadPipe));
    EXPECT_TRUE(fs::exists(livePipe));
    fs::remove(livePipe);
    fs::remove(deadPipe);
    fs::remove_all(profiles[1].first);
    fs::remove_all(profiles[2].first);

    second->openPresentation(Path("plain", ".odp"));
    EXPECT_GE(test::OurOfficeProcesses(tempFolder_).size(), 2u);  // ours and the suite's
    second.reset();
    office_.reset();
    EXPECT_TRUE(test::OurOfficeProcesses(tempFolder_).empty());
    EXPECT_TRUE(test::LeftoverProfiles(tempFolder_).empty());
    office_ = StartPresentationOffice();
}

}  // namespace
}  // namespace slidora

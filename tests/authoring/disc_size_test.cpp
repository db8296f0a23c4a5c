// The disc estimate and the video rate chosen for it; checked against a real converted and authored deck.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "authoring_fixture.h"
#include "authoring_run.h"
#include "console_tool.h"
#include "disc_layout.h"
#include "disc_size.h"
#include "run_authoring.h"
#include "tvc.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::Job;
using test::TempFolder;

// Builds a deck of equal segment lengths in seconds: Show(26, 300) is 26 five-minute slides, 7800
// s or two hours and ten minutes in all.
std::vector<double> Show(int segments, double seconds) {
    return std::vector<double>(size_t(segments), seconds);
}

TEST(DiscPlan, ChoosesTheHighestRateThatFits) {
    struct Case {
        const char* name;
        std::vector<double> segments;
        DiscKind disc;
        // Whether the chosen rate must come out below TVC_DVD_VIDEO_RATE_DEFAULT.
        bool lowered;
    } cases[] = {
        {"half an hour fits a single layer at the usual rate", Show(60, 30), DiscKind::Dvd5, false},
        {"two hours and ten minutes need a lower rate", Show(26, 300), DiscKind::Dvd5, true},
        {"and fit a dual layer at the usual rate", Show(26, 300), DiscKind::Dvd9, false},
        {"four hours fit a dual layer only lower", Show(48, 300), DiscKind::Dvd9, true},
        {"a 40-minute slide fits a menu only at a lower rate", Show(1, 2400), DiscKind::Dvd5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscPlan plan = PlanDisc(c.segments, c.disc);
        ASSERT_TRUE(plan.fits) << plan.refusal;
        EXPECT_TRUE(plan.refusal.empty());
        EXPECT_EQ(plan.videoBitRate < TVC_DVD_VIDEO_RATE_DEFAULT, c.lowered) << plan.videoBitRate;
        EXPECT_GE(plan.videoBitRate, kVideoBitRateFloor);
        // The plan's estimate must equal EstimateDvdBytes at the chosen rate, so the size the plan
        // reports and the size it was checked against are the same figure.
        EXPECT_EQ(plan.estimatedBytes, EstimateDvdBytes(c.segments, plan.videoBitRate));
        EXPECT_LE(plan.estimatedBytes, DiscCapacityBytes(c.disc));
        // The margin is 99 percent of the capacity: for a Dvd5, 4700372992 * 99 / 100 = 4653369262
        // bytes in integer arithmetic. A length_error from the estimate, as when a slide no longer
        // fits in a menu, leaves higherFits false, so it counts as not fitting.
        if (c.lowered) {
            // The next step up would not fit, on the disc or in a menu.
            bool higherFits = false;
            try {
                higherFits = EstimateDvdBytes(c.segments, plan.videoBitRate + kVideoBitRateStep) <=
                             DiscCapacityBytes(c.disc) * 99 / 100;
            } catch (const std::length_error&) {
            }
            EXPECT_FALSE(higherFits);
        }
        // Whatever the case, the one-line summary must state the rate in Mbit/s.
        EXPECT_NE(DiscPlanLine(plan).find("Mbit/s"), std::string::npos);
    }
}

// A refusal must carry the figures behind it: the show length as h:mm:ss (48 x 300 s = 14400 s
// gives 4:00:00), the rate "3.0 Mbit/s" and the disc size, or the step that is too long, or the
// step count against the limit.
TEST(DiscPlan, RefusesWithTheFigures) {
    struct Case {
        const char* name;
        std::vector<double> segments;
        DiscKind disc;
        std::vector<std::string> said;
    } cases[] = {
        {"four hours on a single layer", Show(48, 300), DiscKind::Dvd5, {"4:00:00", "3.0 Mbit/s", "4.70 GB"}},
        {"eight hours on a dual layer", Show(96, 300), DiscKind::Dvd9, {"8:00:00", "3.0 Mbit/s", "8.55 GB"}},
        {"a 50-minute slide", {10, 3000, 10}, DiscKind::Dvd9, {"Step 2", "0:50:00", "3.0 Mbit/s"}},
        {"more steps than the menus take", Show(kMaxDeckSlides + 1, 1), DiscKind::Dvd9, {"9801", "9800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscPlan plan = PlanDisc(c.segments, c.disc);
        EXPECT_FALSE(plan.fits);
        for (const std::string& figure : c.said)
            EXPECT_NE(plan.refusal.find(figure), std::string::npos) << figure << " in: " << plan.refusal;
    }
    // The largest deck itself is taken.
    EXPECT_TRUE(PlanDisc(Show(kMaxDeckSlides, 1), DiscKind::Dvd5).fits);
}

// The check the recording stage calls once the plan is known: it sets the rate the conversion uses and
// logs it, or refuses before anything is recorded.
TEST(DiscPlan, CheckBeforeRecordingSetsTheRateOrRefuses) {
    // Each case gives the disc as the text a user would set, the show, and whether it is refused
    // or lowered; the empty disc name is paired with the four-hour show and must be refused as
    // well.
    TempFolder root("check");
    struct Case {
        const char* disc;
        std::vector<double> segments;
        bool refused;
        bool lowered;
    } cases[] = {{"dvd5", Show(26, 300), false, true},
                 {"dvd9", Show(26, 300), false, false},
                 {"dvd5", Show(48, 300), true, false},
                 {"", Show(48, 300), true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc);
        Job job(root.path(), test::ProgramFolder());
        job.settings.Disc = c.disc;
        const std::string refusal =
            CheckDiscBeforeRecording(c.segments, job.settings, job.view, job.authoringLog);
        EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
        // A refusal leaves the job as it was: the rate stays 0 and nothing is logged.
        if (c.refused) {
            EXPECT_EQ(job.settings.video.VideoBitRate, 0);
            EXPECT_EQ(job.authoringLog.count(), 0u);
            continue;
        }
        EXPECT_EQ(job.settings.video.VideoBitRate < TVC_DVD_VIDEO_RATE_DEFAULT, c.lowered);
        ASSERT_GE(job.authoringLog.count(), 1u);  // one entry, wrapped as the log wraps long lines
        const std::string line = job.authoringLog.lines().front();
        // rfind(prefix, 0) == 0 checks that the line starts with the prefix. The rate is written
        // in whole Mbit/s by integer division, so 4600000 bit/s expects "Video bit rate 4.".
        EXPECT_EQ(line.rfind(
                      "Video bit rate " + std::to_string(job.settings.video.VideoBitRate / 1000000) + ".", 0),
                  0u)
            << line;
        // The same message must also reach the view, not only the log.
        EXPECT_TRUE(job.view.saidLineStarting("Video bit rate "));
    }
}

// Upper-case "DVD9" is read, while a leading space or an unknown kind gives nullopt. Both
// capacities are whole 2048-byte sectors: 4700372992 is 2295104 sectors and 8547991552 is 4173824.
TEST(DiscPlan, DiscKindsReadAndCapacities) {
    EXPECT_EQ(ParseDiscKind("dvd5"), DiscKind::Dvd5);
    EXPECT_EQ(ParseDiscKind("DVD9"), DiscKind::Dvd9);
    for (const char* bad : {"", "dvd", "dvd10", "bd25", " dvd5"})
        EXPECT_EQ(ParseDiscKind(bad), std::nullopt) << bad;
    EXPECT_EQ(DiscCapacityBytes(DiscKind::Dvd5), 4700372992u);
    EXPECT_EQ(DiscCapacityBytes(DiscKind::Dvd9), 8547991552u);
}

#ifdef SLIDORA_HAVE_CONVERSION
// Sums the sizes of regular files at any depth; directories and other entries add nothing.
std::uint64_t FolderBytes(const std::string& folder) {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

// Average video rate of an MPEG file from its video packets, in bits per second.
double VideoRate(const std::string& file, double* seconds) {
    std::string out;
    EXPECT_EQ(test::RunShell("ffprobe -v error -select_streams v:0 -show_entries packet=size,duration_time "
                             "-of csv=p=0 " +
                                 ShellQuote(file),
                             &out),
              0)
        << out;
    double bytes = 0;
    int packets = 0;
    // Each output line holds two fields, and the one after the comma is summed as the packet's
    // bytes; a line without a comma, such as an empty tail, is skipped.
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        // With no further newline, end is npos, so substr takes the rest of the string and at
        // moves to the end, which stops the loop.
        at = end == std::string::npos ? out.size() : end + 1;
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        bytes += std::stod(line.substr(comma + 1));
        ++packets;
    }
    *seconds = packets * 1001.0 / 30000;
    return bytes * 8 / *seconds;
}

// A show too long for a single layer at the usual rate: its segments are converted at the lowered rate,
// authored, and the authored disc comes out close to the estimate. The pictures move and are noisy, so
// they take all the rate they are given, as the estimate assumes.
TEST(DiscPlan, LoweredRateReachesTheSegmentsAndTheEstimateHolds) {
    // The two-hours-ten-minutes show on a single layer from the first test; its rate is required
    // to be below 5000000 bit/s.
    const DiscPlan plan = PlanDisc(Show(26, 300), DiscKind::Dvd5);
    ASSERT_TRUE(plan.fits);
    ASSERT_LT(plan.videoBitRate, 5000000);

    TempFolder root("lowered");
    Job job(root.path(), test::ProgramFolder());
    // The planned rate goes into the settings before any conversion, so that ConvertSegment
    // encodes at it.
    job.settings.video.VideoBitRate = plan.videoBitRate;
    std::vector<double> lengths;
    for (int i = 0; i < 2; ++i) {
        const std::string avi = root.path() + "/avi/" + std::to_string(i) + ".avi";
        std::string out;
        // Four-second 720x480 clips at 30000/1001 frames per second with temporal noise, so the
        // encoder uses all the rate it is given, as the estimate assumes.
        ASSERT_EQ(test::RunShell("ffmpeg -nostdin -v error -y -f lavfi -i "
                                 "testsrc2=s=720x480:r=30000/1001,noise=alls=12:allf=t -f lavfi -i "
                                 "sine=r=48000 -t 4 -c:v mjpeg -q:v 3 -c:a pcm_s16le " +
                                     ShellQuote(avi),
                                 &out),
                  0)
            << out;
        job.segments.push_back({avi, root.path() + "/mpg/" + std::to_string(i) + ".mpg"});
        ConvertSegment(job.segments.back(), job.settings.video, job.view);
        double seconds = 0;
        const double rate = VideoRate(job.segments.back().mpg, &seconds);
        // The measured rate may fall up to 15 percent short of the plan but exceed it by at most 5
        // percent.
        EXPECT_GT(rate, plan.videoBitRate * 0.85);
        EXPECT_LT(rate, plan.videoBitRate * 1.05);
        lengths.push_back(seconds);
    }

    // The converted segments are authored, and the walk must reach both slides by their buttons
    // before the sizes are compared.
    RunAuthoring(job.authoring, ConvertMenuStillOf(job));
    ASSERT_TRUE(job.authoringLog.hasSuccessMarker());
    std::string out;
    EXPECT_EQ(
        test::RunShell(
            test::TestToolFolder() + "slidora_dvdnav_walk " + ShellQuote(root.path() + "/dvd") + " 2", &out),
        0)
        << out;
    const double real = double(FolderBytes(root.path() + "/dvd/VIDEO_TS"));
    // The estimate uses the measured lengths rather than the nominal 4 s and must come within 10
    // percent of the authored VIDEO_TS folder.
    const double estimate = double(EstimateDvdBytes(lengths, plan.videoBitRate));
    std::printf("estimate %.0f bytes, authored %.0f bytes (%+.1f %%) at %d bit/s\n", estimate, real,
                (estimate / real - 1) * 100, plan.videoBitRate);
    EXPECT_NEAR(estimate / real, 1.0, 0.10);
}
#endif

}  // namespace
}  // namespace slidora

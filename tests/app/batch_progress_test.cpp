#include "batch_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slidora {
namespace {

// What a batch run tells the window, in order, and the progress lines that must come out of it.
TEST(BatchProgressTest, FollowsAJobThroughItsStepsAndPrintsOnlyChanges) {
    std::vector<std::string> lines;
    BatchProgress progress([&](const std::string& line) { lines.push_back(line); });
    progress.totalProgress(0, 1);  // before any step: nothing to say yet
    progress.status("Recording /home/me/talk.pptx");
    progress.status("Frame: 12, Sample: 0");  // a counter, not a step
    progress.totalProgress(1, 12);
    progress.status("Converting segment 1 of 2");
    progress.segmentPercent(50);
    progress.segmentPercent(50);  // unchanged: no line
    progress.segmentPercent(130);
    progress.totalProgress(2, 12);
    progress.status("Converting segment 2 of 2");
    progress.status("Authoring the DVD");
    progress.segmentPercent(40);  // the menu still's conversion is part of authoring
    progress.status("DVD created in /home/me/.local/share/quillmark/slidora/dvd");
    progress.totalProgress(0, 1);  // the window clears its bars at the end of the job
    progress.status("Writing the disc image /home/me/talk.iso");
    progress.status("Writing image: 37%");
    progress.status("Disc image written: /home/me/talk.iso");
    const std::vector<std::string> expected = {
        "progress: step=recording segment=0/0 percent=-1 total=0",
        "progress: step=recording segment=0/0 percent=-1 total=8",
        "progress: step=converting segment=1/2 percent=0 total=8",
        "progress: step=converting segment=1/2 percent=50 total=8",
        "progress: step=converting segment=1/2 percent=100 total=8",
        "progress: step=converting segment=1/2 percent=100 total=16",
        "progress: step=converting segment=2/2 percent=0 total=16",
        "progress: step=authoring segment=0/0 percent=0 total=16",
        "progress: step=authoring segment=0/0 percent=100 total=100",
        "progress: step=image segment=0/0 percent=0 total=100",
        "progress: step=image segment=0/0 percent=37 total=100",
        "progress: step=image segment=0/0 percent=100 total=100",
    };
    EXPECT_EQ(lines, expected);
}

TEST(BatchProgressTest, AFailedRecordingIsNoStepAndAZeroTotalIsNoDivision) {
    std::vector<std::string> lines;
    BatchProgress progress([&](const std::string& line) { lines.push_back(line); });
    progress.status("Recording failed");
    progress.totalProgress(3, 0);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace slidora

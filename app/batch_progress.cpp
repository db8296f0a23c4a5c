/*
 * Maps the job's status lines and progress callbacks onto a few fields and prints a
 * script-readable line only when the formatted line differs from the last one printed. status
 * moves the step on by matching known texts; segmentPercent and totalProgress update their
 * numbers. Every change ends in printIfChanged, so repeated values print nothing.
 */
#include "batch_progress.h"

#include <algorithm>
#include <cstdio>

namespace slidora {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

void BatchProgress::status(const std::string& text) {
    int k = 0, n = 0, percent = 0;
    // "Recording failed" also starts with "Recording ", so it is excluded and leaves the step
    // unchanged.
    if (StartsWith(text, "Recording ") && text != "Recording failed") {
        enter("recording", -1);
    } else if (std::sscanf(text.c_str(), "Converting segment %d of %d", &k, &n) == 2) {
        segment_ = k;
        segments_ = n;
        step_ = "converting";
        percent_ = 0;
        printIfChanged();
    } else if (text == "Authoring the DVD") {
        enter("authoring", 0);
    } else if (StartsWith(text, "DVD created in ")) {
        // made_ stops later totalProgress calls from lowering the total, such as the window
        // resetting its bars to 0 after the job.
        made_ = true;
        total_ = 100;
        enter("authoring", 100);
    } else if (StartsWith(text, "Writing the disc image ")) {
        enter("image", 0);
    } else if (std::sscanf(text.c_str(), "Writing image: %d%%", &percent) == 1) {
        enter("image", std::clamp(percent, 0, 100));
    } else if (StartsWith(text, "Disc image written: ")) {
        enter("image", 100);
    }
}

void BatchProgress::segmentPercent(int percent) {
    if (step_ == "converting") {
        percent_ = std::clamp(percent, 0, 100);
        printIfChanged();
    }
}

void BatchProgress::totalProgress(int step, int max) {
    if (made_) {
        return;
    }
    // Integer percent: step 4 of max 12 gives 400 / 12 = 33. A max of 0 or less gives 0.
    total_ = max > 0 ? std::clamp(step * 100 / max, 0, 100) : 0;
    // Before the first step starts, the total is stored but nothing is printed.
    if (!step_.empty()) {
        printIfChanged();
    }
}

void BatchProgress::enter(const std::string& step, int percent) {
    if (step != "converting") {
        // Leaving conversion shows the segment as 0/0.
        segment_ = segments_ = 0;
    }
    step_ = step;
    percent_ = percent;
    printIfChanged();
}

void BatchProgress::printIfChanged() {
    const std::string line = "progress: step=" + step_ + " segment=" + std::to_string(segment_) + "/" +
                             std::to_string(segments_) + " percent=" + std::to_string(percent_) +
                             " total=" + std::to_string(total_);
    if (line != last_) {
        last_ = line;
        print_(line);
    }
}

}  // namespace slidora

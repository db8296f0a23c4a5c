#pragma once

#include <string>
#include <vector>

#include "timeline.h"

namespace slidora {

// The timing plan (ClickMemo): entry k is the length in seconds of segment k + 1, written as the whole
// number "2" for a slide's plain first view or with three decimals otherwise.
struct TimingPlan {
    std::vector<std::string> ClickMemo;
    int timingMargin = 1;
};

// Works out one entry per recorded segment from the slides' main sequences.
TimingPlan BuildTimingPlan(const std::vector<SlideTimeline>& slides, int timingMargin = 1);

// The Timer1 interval for a plan entry: whole milliseconds, a fraction cut off, never rounded up.
// Throws std::invalid_argument when the entry is not a number.
int EntryMilliseconds(const std::string& entry);

// Formats seconds the way the plan writes them ("0.000").
std::string FormatPlanSeconds(double seconds);

}  // namespace slidora

#pragma once

#include <string>
#include <vector>

#include "timeline.h"

namespace slidora {

// Where the show is during one segment: the slide (its index in the file, from 0) and how many of that
// slide's click steps have begun. endsBySelf: the show leaves this segment without a click.
struct PlannedStep {
    int slide = 0;
    int step = 0;
    bool endsBySelf = false;
    bool operator==(const PlannedStep&) const = default;
};

// The timing plan: entry k is the length in seconds of segment k + 1, written as the whole
// number "2" for a slide's plain first view or with three decimals otherwise; steps[k] is what the show
// shows then.
struct TimingPlan {
    std::vector<std::string> segmentLengths;
    std::vector<PlannedStep> steps;
    int timingMargin = 1;
};

// Works out one entry per recorded segment from the slides' main sequences. Hidden slides get none; a
// slide that moves on by itself ends with a segment that lasts until it does, and no click follows it.
TimingPlan BuildTimingPlan(const std::vector<SlideTimeline>& slides, int timingMargin = 1);

// The Timer1 interval for a plan entry: whole milliseconds, a fraction cut off, never rounded up.
// Throws std::invalid_argument when the entry is not a number.
int EntryMilliseconds(const std::string& entry);

// Formats seconds the way the plan writes them ("0.000").
std::string FormatPlanSeconds(double seconds);

}  // namespace slidora

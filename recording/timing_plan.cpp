#include "timing_plan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace slidora {

std::string FormatPlanSeconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

namespace {

double ParseSeconds(const std::string& entry) {
    const char* begin = entry.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || !end || *end != '\0' || !std::isfinite(value)) {
        throw std::invalid_argument("timing plan entry is not a number: \"" + entry + "\"");
    }
    return value;
}

bool IsBlank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

int EntryMilliseconds(const std::string& entry) {
    const double ms = std::floor(ParseSeconds(entry) * 1000.0 + 1e-9);
    if (ms < 0 || ms > 2147483647.0)
        throw std::invalid_argument("timing plan entry out of range: " + entry);
    return static_cast<int>(ms);
}

TimingPlan BuildTimingPlan(const std::vector<SlideTimeline>& slides, int timingMargin) {
    TimingPlan plan;
    plan.timingMargin = timingMargin;
    auto& memo = plan.segmentLengths;
    int slideIndex = -1;
    int clicks = 0;
    // Whether the last entry holds animation steps (and so the margin), not a plain first view.
    bool lastHoldsSteps = false;
    auto append = [&](const std::string& text, bool holdsSteps) {
        memo.push_back(text);
        plan.steps.push_back({slideIndex, clicks, false});
        lastHoldsSteps = holdsSteps;
    };
    auto replaceLast = [&](double seconds) {
        memo.back() = FormatPlanSeconds(seconds);
        lastHoldsSteps = true;
    };
    for (const SlideTimeline& slide : slides) {
        ++slideIndex;
        clicks = 0;
        if (slide.hidden)
            continue;  // the show passes over it
        const size_t entriesBefore = memo.size();
        if (slide.effects.empty())
            append(std::to_string(timingMargin + 1), false);
        for (size_t k = 0; k < slide.effects.size(); ++k) {
            const EffectTiming& e = slide.effects[k];
            const double d = e.duration + e.delay;
            const bool first = k == 0;
            switch (e.triggerType) {
                case kTriggerOnClick:
                    // The slide's first view lasts until the click that starts its first step.
                    if (first)
                        append(std::to_string(timingMargin + 1), false);
                    ++clicks;
                    append(FormatPlanSeconds(d + timingMargin), true);
                    break;
                case kTriggerWithPrevious:
                case kTriggerAfterPrevious: {
                    // A slide whose first step starts by itself shares its first view's segment; with no
                    // earlier segment to extend (a skipped first effect on the first slide) it opens one.
                    if (first || memo.empty()) {
                        append(FormatPlanSeconds(d + timingMargin), true);
                        break;
                    }
                    const double last = ParseSeconds(memo.back()) - timingMargin;
                    if (e.triggerType == kTriggerAfterPrevious) {
                        replaceLast(d + last + timingMargin);
                    } else if (d > last) {
                        replaceLast(d + timingMargin);
                    }
                    break;
                }
                default:
                    break;  // interactive and other triggers take no time of the main sequence
            }
        }
        if (slide.autoAdvance >= 0 && memo.size() > entriesBefore) {
            // The show moves on by itself once the slide's animations are over: the last segment lasts
            // that long, without the margin that waits for a click.
            const double animations = lastHoldsSteps ? ParseSeconds(memo.back()) - timingMargin : 0.0;
            // Where no click came first, the slide's transition plays in this segment too.
            const double transition = clicks == 0 ? slide.transition : 0.0;
            memo.back() = FormatPlanSeconds(transition + animations + slide.autoAdvance);
            plan.steps.back().endsBySelf = true;
        }
    }
    if (!memo.empty() && IsBlank(memo.back())) {
        memo.pop_back();
        plan.steps.pop_back();
    }
    return plan;
}

}  // namespace slidora

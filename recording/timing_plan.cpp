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
    auto& memo = plan.ClickMemo;
    auto replaceLast = [&](double seconds) {
        memo.pop_back();
        memo.push_back(FormatPlanSeconds(seconds));
    };
    for (const SlideTimeline& slide : slides) {
        if (slide.effects.empty()) {
            memo.push_back(std::to_string(timingMargin + 1));
            continue;
        }
        for (size_t k = 0; k < slide.effects.size(); ++k) {
            const EffectTiming& e = slide.effects[k];
            const double d = e.duration + e.delay;
            const bool first = k == 0;
            switch (e.triggerType) {
                case kTriggerOnClick:
                    // The slide's first view lasts until the click that starts its first step.
                    if (first)
                        memo.push_back(std::to_string(timingMargin + 1));
                    memo.push_back(FormatPlanSeconds(d + timingMargin));
                    break;
                case kTriggerWithPrevious:
                case kTriggerAfterPrevious: {
                    // A slide whose first step starts by itself shares its first view's segment; with no
                    // earlier segment to extend (a skipped first effect on the first slide) it opens one.
                    if (first || memo.empty()) {
                        memo.push_back(FormatPlanSeconds(d + timingMargin));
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
    }
    if (!memo.empty() && IsBlank(memo.back()))
        memo.pop_back();
    return plan;
}

}  // namespace slidora

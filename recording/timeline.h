#pragma once

#include <vector>

namespace slidora {

// Trigger kinds of a main-sequence effect, as the office's effect node types number them.
enum TriggerType : int {
    kTriggerOnClick = 1,
    kTriggerWithPrevious = 2,
    kTriggerAfterPrevious = 3,
};

// One effect of a slide's main sequence: its trigger, its own running time and its start delay (seconds).
struct EffectTiming {
    int triggerType = 0;
    double duration = 0.0;
    double delay = 0.0;
};

// The main-sequence effects of one slide, in playing order.
struct SlideTimeline {
    std::vector<EffectTiming> effects;
};

}  // namespace slidora

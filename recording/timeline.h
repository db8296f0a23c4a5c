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

// What the show does with one slide: its main-sequence effects in playing order, whether it is shown at
// all, and whether it moves on to the next slide by itself.
struct SlideTimeline {
    std::vector<EffectTiming> effects;
    bool hidden = false;
    // Seconds after the slide's last animation at which the show moves on without a click (a transition's
    // automatic time, rehearsed timings); negative when it waits for a click.
    double autoAdvance = -1.0;
    // Seconds the slide's entrance transition takes; its animations and its own time start after it.
    double transition = 0.0;
};

}  // namespace slidora

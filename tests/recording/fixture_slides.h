#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "timeline.h"

namespace slidora::test {

// A test presentation, written as text so that tests and the fixture maker agree on it: slides are
// separated by '|', a slide's items by ';', an effect is trigger:duration:delay with the trigger one
// of click, with, after, or shape (played when the slide's background shape is clicked: an interactive
// sequence, outside the main sequence). An empty slide has no animation. Example: "|click:0.5:0;with:1.25:0".
// More items set the slide itself: "hidden" leaves it out of the show, "auto:seconds" makes it move on
// by itself that long after its animations, "transition:seconds" brings it in with a fade that long. A
// leading "password:word#" stores the file with that password. Every slide has its own background colour;
// effect k of a slide fades in a centred block of its own colour over the middle of the slide, above the
// blocks of the effects before it. The item "tone" gives the slide a sound of its own, played as the slide
// appears: a sine of kSlideToneHz lasting kSlideToneSeconds, embedded in the file.
constexpr int kTriggerShapeClick = 100;
constexpr int kSlideToneHz = 1000;
constexpr double kSlideToneSeconds = 1.0;

struct FixtureSlide {
    std::vector<EffectTiming> effects;
    bool hidden = false;
    double autoAdvance = -1.0;
    bool tone = false;
    double transition = 0.0;
};

// The password of a fixture text ("" for none) and the text without it.
inline std::pair<std::string, std::string> SplitFixturePassword(const std::string& text) {
    const std::string prefix = "password:";
    const size_t end = text.find('#');
    if (text.rfind(prefix, 0) != 0 || end == std::string::npos)
        return {"", text};
    return {text.substr(prefix.size(), end - prefix.size()), text.substr(end + 1)};
}

inline std::vector<FixtureSlide> ParseFixture(const std::string& deck) {
    const std::string text = SplitFixturePassword(deck).second;
    std::vector<FixtureSlide> slides;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        const std::string slideText =
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        FixtureSlide slide;
        size_t s = 0;
        while (s < slideText.size()) {
            size_t semi = slideText.find(';', s);
            if (semi == std::string::npos)
                semi = slideText.size();
            const std::string effect = slideText.substr(s, semi - s);
            s = semi + 1;
            if (effect == "hidden") {
                slide.hidden = true;
                continue;
            }
            if (effect.rfind("auto:", 0) == 0) {
                slide.autoAdvance = std::stod(effect.substr(5));
                continue;
            }
            if (effect == "tone") {
                slide.tone = true;
                continue;
            }
            if (effect.rfind("transition:", 0) == 0) {
                slide.transition = std::stod(effect.substr(11));
                continue;
            }
            const size_t c1 = effect.find(':');
            const size_t c2 = effect.find(':', c1 + 1);
            if (c1 == std::string::npos || c2 == std::string::npos) {
                throw std::invalid_argument("bad effect: " + effect);
            }
            const std::string trigger = effect.substr(0, c1);
            EffectTiming e;
            e.triggerType = trigger == "click"   ? kTriggerOnClick
                            : trigger == "with"  ? kTriggerWithPrevious
                            : trigger == "after" ? kTriggerAfterPrevious
                            : trigger == "shape" ? kTriggerShapeClick
                                                 : throw std::invalid_argument("bad trigger: " + trigger);
            e.duration = std::stod(effect.substr(c1 + 1, c2 - c1 - 1));
            e.delay = std::stod(effect.substr(c2 + 1));
            slide.effects.push_back(e);
        }
        slides.push_back(slide);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return slides;
}

// Colours as 0xRRGGBB, far apart so that a recorded frame tells them apart after lossy coding.
inline uint32_t SlideColor(size_t slide) {
    static const uint32_t colors[] = {0xD02020, 0x20B020, 0x2030D0, 0xD0C020, 0xB020B0, 0x20B0B0};
    return colors[slide % 6];
}
inline uint32_t EffectColor(size_t effect) {
    static const uint32_t colors[] = {0xFFFFFF, 0x101010, 0xFF8C00, 0x808080, 0x8B4513, 0x9ACD32};
    return colors[effect % 6];
}

}  // namespace slidora::test

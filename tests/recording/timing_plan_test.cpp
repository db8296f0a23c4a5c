/*
 * Checks BuildTimingPlan's segment lengths, which are text entries of seconds, and its steps, for
 * decks in the fixture notation and for hand-built timelines with other trigger codes. It also
 * checks how EntryMilliseconds parses such entries and MakeFourCC's byte order. Expectations are
 * exact strings, so the format matters: an untimed view is "2" and a computed one has three
 * decimals.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "fixture_slides.h"
#include "segment_capture.h"
#include "timing_plan.h"

namespace slidora {
namespace {

using Plan = std::vector<std::string>;

struct PlanCase {
    const char* name;
    const char* slides;  // fixture_slides.h notation
    Plan expected;
};

// Each parsed slide is narrowed to effects, hidden, autoAdvance and transition, in the
// SlideTimeline's field order.
std::vector<SlideTimeline> Timelines(const char* text) {
    std::vector<SlideTimeline> out;
    for (const auto& s : test::ParseFixture(text))
        out.push_back({s.effects, s.hidden, s.autoAdvance, s.transition});
    return out;
}

TEST(TimingPlan, FollowsEveryTriggerRule) {
    // Tracing the worked example: both plain views give "2". The third entry is the 1.25 s
    // with-previous effect, longer than the 0.5 s click, plus the after-previous effect's 1 s and
    // 0.5 s delay, making 2.75 s, shown a second longer as 3.750. The 2 s click gives 3.000 the
    // same way.
    const PlanCase cases[] = {
        {"worked example", "|click:0.5:0;with:1.25:0;after:1:0.5;click:2:0", {"2", "2", "3.750", "3.000"}},
        {"no animation anywhere", "||", {"2", "2", "2"}},
        {"first effect with previous shares the first view", "with:1.5:0;click:0.25:0", {"2.500", "1.250"}},
        {"first effect after previous shares the first view", "after:0.5:0.25", {"1.750"}},
        {"shorter step alongside leaves the entry", "click:2:0;with:1:0", {"2", "3.000"}},
        {"step alongside exactly as long leaves the entry", "click:2:0;with:2:0", {"2", "3.000"}},
        {"longer step alongside becomes the entry", "click:1:0;with:2.5:0.25", {"2", "3.750"}},
        {"after previous grows the entry by its time",
         "click:1:0;after:0.5:0;after:0.25:0.25",
         {"2", "3.000"}},
        {"fractions get three decimals", "click:1.5:0", {"2", "2.500"}},
        {"more decimals are rounded to three", "click:0.1236:0", {"2", "1.124"}},
        {"with previous after a plain slide extends it", "|with:3:0", {"2", "4.000"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildTimingPlan(Timelines(c.slides)).segmentLengths, c.expected) << c.name;
    }
}

// What the show shows segment by segment, as slide.step with '*' where the show moves on by itself.
std::string StepsText(const TimingPlan& plan) {
    // For the worked example this gives "0.0 1.0 1.1 1.2": slide 1's first view and its two click
    // steps.
    std::string text;
    for (const auto& s : plan.steps) {
        text += (text.empty() ? "" : " ") + std::to_string(s.slide) + "." + std::to_string(s.step);
        if (s.endsBySelf)
            text += "*";
    }
    return text;
}

TEST(TimingPlan, FollowsHiddenSlidesAndSlidesThatMoveOnByThemselves) {
    struct Case {
        const char* name;
        const char* slides;
        Plan expected;
        const char* steps;
    };
    // Hidden slides keep their numbers, so "auto:1|hidden|click:1:0" shows as 0.0* 2.0 2.1. In
    // "click:0.5:0;click:1:0;auto:2|" the 0.5 s click gives 1.500, while the last click's 1 s and
    // the 2 s of the slide's own time add to 3.000 with a '*'.
    const Case cases[] = {
        {"plain slides, one view each", "||", {"2", "2", "2"}, "0.0 1.0 2.0"},
        {"worked example's steps",
         "|click:0.5:0;with:1.25:0;after:1:0.5;click:2:0",
         {"2", "2", "3.750", "3.000"},
         "0.0 1.0 1.1 1.2"},
        {"a hidden slide gets no segment", "|hidden|", {"2", "2"}, "0.0 2.0"},
        {"a hidden slide's effects add nothing", "|hidden;click:1:0|", {"2", "2"}, "0.0 2.0"},
        {"every slide hidden gives no plan", "hidden|hidden", {}, ""},
        {"a plain slide moving on by itself lasts its time",
         "auto:1.5||",
         {"1.500", "2", "2"},
         "0.0* 1.0 2.0"},
        {"moving on at once still marks the segment", "auto:0|", {"0.000", "2"}, "0.0* 1.0"},
        {"click steps keep their segments, the last one runs on",
         "click:0.5:0;click:1:0;auto:2|",
         {"2", "1.500", "3.000", "2"},
         "0.0 0.1 0.2* 1.0"},
        {"effects starting by themselves run before the time",
         "with:1:0;after:0.5:0.5;auto:1|",
         {"3.000", "2"},
         "0.0* 1.0"},
        {"the last slide moving on by itself", "|auto:2", {"2", "2.000"}, "0.0 1.0*"},
        {"hidden and moving on together", "auto:1|hidden|click:1:0", {"1.000", "2", "2.000"}, "0.0* 2.0 2.1"},
        {"the transition comes before the slide's own time",
         "transition:1.5;with:0.5:0;auto:1",
         {"3.000"},
         "0.0*"},
        {"a transition before the first click changes nothing",
         "transition:1;click:1:0;auto:1|transition:2|",
         {"2", "2.000", "2", "2"},
         "0.0 0.1* 1.0 2.0"},
    };
    for (const auto& c : cases) {
        const TimingPlan plan = BuildTimingPlan(Timelines(c.slides));
        EXPECT_EQ(plan.segmentLengths, c.expected) << c.name;
        EXPECT_EQ(StepsText(plan), c.steps) << c.name;
    }
}

TEST(TimingPlan, OtherTriggersAddNothing) {
    std::vector<SlideTimeline> slides(2);
    slides[0].effects = {{0, 5, 0}};  // a lone effect of another trigger: the slide adds nothing
    // Only the 1 s click and the 0.5 s effect alongside it count. The shorter one leaves the entry
    // at 1 s, shown as 2.000, and trigger 6 with its 9 s adds nothing.
    slides[1].effects = {{kTriggerOnClick, 1, 0}, {6, 9, 9}, {kTriggerWithPrevious, 0.5, 0}};
    EXPECT_EQ(BuildTimingPlan(slides).segmentLengths, (Plan{"2", "2.000"}));
}

TEST(TimingPlan, StepWithNothingBeforeItOpensASegment) {
    // The first slide's first effect is skipped; a step running with it has no entry to extend.
    std::vector<SlideTimeline> slides(1);
    // The 1.5 s running with the skipped effect plus the 1 s after it make 2.5 s, shown as 3.500.
    slides[0].effects = {{0, 1, 0}, {kTriggerWithPrevious, 1.5, 0}, {kTriggerAfterPrevious, 1, 0}};
    EXPECT_EQ(BuildTimingPlan(slides).segmentLengths, (Plan{"3.500"}));
}

TEST(TimingPlan, EmptyPresentationGivesEmptyPlan) {
    EXPECT_TRUE(BuildTimingPlan({}).segmentLengths.empty());
}

TEST(TimingPlan, EntryMillisecondsCutsFractions) {
    // Entries are read as seconds and cut, not rounded, to whole milliseconds: 1.0009 gives 1000
    // and 0.9999 gives 999. Blanks around the number are accepted.
    const std::pair<const char*, int> cases[] = {
        {"2", 2000}, {"2.250", 2250}, {"3.750", 3750}, {"1.0009", 1000}, {"0.9999", 999}, {" 2.5 ", 2500},
    };
    for (const auto& [entry, ms] : cases)
        EXPECT_EQ(EntryMilliseconds(entry), ms) << entry;
    // A comma is no decimal point and trailing characters are refused, as are empty, non-numeric
    // and negative entries.
    for (const char* bad : {"", "abc", "2,5x", "-1"}) {
        EXPECT_THROW(EntryMilliseconds(bad), std::invalid_argument) << bad;
    }
}

TEST(SegmentCapture, FourCCPutsFirstCharacterInLowByte) {
    // 'M' = 0x4D lands in bits 0 to 7 and 'C' = 0x43 in bits 24 to 31.
    EXPECT_EQ(MakeFourCC('M', 'S', 'V', 'C'), 0x4356534Du);
}

}  // namespace
}  // namespace slidora

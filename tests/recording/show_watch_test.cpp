/*
 * Drives ShowWatch through one four-step plan with scripted probes. Each probe may first open a
 * segment, with a plan index, a time and a 2000 ms span, and then checks a show position at that
 * time against one expected verdict. A second test checks that failure messages give the slide the
 * plan expected, numbered from one, beside the position actually seen.
 */
#include <gtest/gtest.h>

#include "show_watch.h"

namespace slidora {
namespace {

using V = ShowWatch::Verdict;

// A running show at this slide and step. A step of -1 is how the cases model an office that does
// not report the step.
ShowPosition At(int slide, int step) {
    return {true, slide, step};
}
// Value-initialised, so its first field is false. This is the position the cases use for a show
// that has ended.
const ShowPosition kEnded{};

// Plan: slide 0's first view, its click step, then slide 2 (slide 1 hidden) which moves on by itself to
// slide 3, the last segment, which also ends by itself.
const std::vector<PlannedStep> kPlan = {{0, 0, false}, {0, 1, false}, {2, 0, true}, {3, 0, true}};

TEST(ShowWatch, FollowsTheShowThroughThePlan) {
    struct Probe {
        int beginSegment;  // -1: none
        int64_t nowMs;
        ShowPosition position;
        V verdict;
    };
    struct Case {
        const char* name;
        std::vector<Probe> probes;
    };
    // Times are in milliseconds. A lag behind the plan still keeps recording at 100 to 250 ms, but
    // the same lag at 3000 ms, past the 2000 ms given to beginSegment, is judged elsewhere.
    const Case cases[] = {
        {"on plan all the way",
         {{0, 0, At(0, 0), V::keepRecording},
          {1, 100, At(0, 0), V::keepRecording},  // the click has not shown yet
          {-1, 150, At(0, 1), V::keepRecording},
          {2, 200, At(2, 0), V::keepRecording},
          {-1, 900, At(3, 0), V::movedOnAsPlanned},
          {3, 950, At(3, 0), V::keepRecording},
          {-1, 2000, kEnded, V::finishedAsPlanned}}},
        {"a second click during a segment",
         {{1, 0, At(0, 1), V::keepRecording}, {-1, 50, At(2, 0), V::elsewhere}}},
        {"a slide change read half way: the old slide with the new slide's step count",
         {{0, 0, At(0, 0), V::keepRecording},
          {1, 100, At(0, 1), V::keepRecording},
          {2, 200, At(0, 0), V::keepRecording},
          {-1, 250, At(2, 0), V::keepRecording}}},
        {"a slide change that stays half way",
         {{2, 0, At(0, 0), V::keepRecording}, {-1, 3000, At(0, 0), V::elsewhere}}},
        {"a click that never shows",
         {{1, 0, At(0, 0), V::keepRecording}, {-1, 3000, At(0, 0), V::elsewhere}}},
        {"a click that lands on the wrong slide", {{2, 0, At(1, 0), V::elsewhere}}},
        {"moving on where the plan waits for a click",
         {{0, 0, At(0, 0), V::keepRecording}, {-1, 10, At(0, 1), V::elsewhere}}},
        {"the show ends during a segment", {{1, 0, At(0, 1), V::keepRecording}, {-1, 10, kEnded, V::ended}}},
        {"the show ends instead of advancing", {{2, 0, kEnded, V::ended}}},
        {"ending by itself before the last segment",
         {{2, 0, At(2, 0), V::keepRecording}, {-1, 10, kEnded, V::ended}}},
        {"an office that does not tell the step is held to the slide",
         {{1, 0, At(0, -1), V::keepRecording}, {-1, 10, At(2, -1), V::elsewhere}}},
    };
    for (const auto& c : cases) {
        // A new watch for each case, so no segment or time carries over from the case before.
        ShowWatch watch(kPlan);
        for (size_t i = 0; i < c.probes.size(); ++i) {
            const Probe& p = c.probes[i];
            // A probe with -1 opens nothing and only checks within the segment already begun.
            if (p.beginSegment >= 0)
                watch.beginSegment(p.beginSegment, p.nowMs, 2000);
            EXPECT_EQ(watch.check(p.position, p.nowMs), p.verdict) << c.name << ", probe " << i;
        }
    }
}

TEST(ShowWatch, MessagesNameTheSlideThePlanExpected) {
    ShowWatch watch(kPlan);
    // Plan index 1 is slide 0, step 1, and the message calls it slide 1.
    watch.beginSegment(1, 0, 0);
    const std::string ended = watch.failureMessage(V::ended, kEnded);
    EXPECT_NE(ended.find("The slide show ended before the recording was complete."), std::string::npos)
        << ended;
    EXPECT_NE(ended.find("expected slide 1"), std::string::npos) << ended;
    watch.beginSegment(2, 0, 0);
    // Index 2 is slide 2, shown as slide 3. The seen position At(3, 0) reads as slide 4, while
    // steps keep their own numbers.
    const std::string elsewhere = watch.failureMessage(V::elsewhere, At(3, 0));
    EXPECT_NE(elsewhere.find("expected slide 3, step 0"), std::string::npos) << elsewhere;
    EXPECT_NE(elsewhere.find("on slide 4, step 0"), std::string::npos) << elsewhere;
}

}  // namespace
}  // namespace slidora

// Frame timing and frame-size rules, checked with given tick counts instead of real waits.

#include <gtest/gtest.h>

#include "area.h"
#include "timing.h"

namespace slidora::framecap {
namespace {

TEST(FrameTiming, PeriodsAndMediaLength) {
    struct Case {
        FrameRate rate;
        int32_t period;
        int32_t position;
        int32_t mediaMs;
    } cases[] = {
        {{5, 1, 1}, 200, 10, 2000},    {{3, 1, 1}, 333, 3, 1000}, {{30, 1, 1}, 33, 30, 1000},
        {{1, 1, 60}, 60000, 1, 58824},  // the per-second rate is rounded to thousandths first
        {{15, 2, 1}, 133, 15, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.count);
        EXPECT_EQ(FramePeriodMs(c.rate), c.period);
        EXPECT_EQ(MediaLengthMs(c.position, c.rate), c.mediaMs);
    }
    EXPECT_EQ(MulDiv(7, 1, 5), 1);
    EXPECT_EQ(MulDiv(8, 1, 5), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);  // halves away from zero
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(1 << 30, 8, 1), -1);
}

TEST(FrameTiming, WaitsSkipsAndAccumulatesLateness) {
    // P = 200 ms: ending 50 ms after the due time waits 150 ms, next due time R + 200.
    FrameTimer early(200, 1000);
    TimerStep step = early.next(1050);
    EXPECT_EQ(step.waitMs, 150u);
    EXPECT_EQ(step.kind, WaitKind::Sleep);
    EXPECT_EQ(step.skipped, 0);
    EXPECT_EQ(early.due(), 1200u);

    // 650 ms after the due time: 450 late, two slots skipped, 50 kept, due time moved by 600.
    FrameTimer late(200, 1000);
    step = late.next(1650);
    EXPECT_EQ(step.waitMs, 0u);
    EXPECT_EQ(step.skipped, 2);
    EXPECT_EQ(late.accumulator(), 50u);
    EXPECT_EQ(late.due(), 1600u);
    // The kept 50 ms count towards the next skip: 160 more late makes 210, one slot.
    step = late.next(1600 + 200 + 160);
    EXPECT_EQ(step.skipped, 1);
    EXPECT_EQ(late.accumulator(), 10u);

    // Short waits are skipped, long ones go to the wake event.
    FrameTimer fast(200, 0);
    step = fast.next(195);
    EXPECT_EQ(step.kind, WaitKind::None);
    EXPECT_EQ(step.waitMs, 5u);
    FrameTimer slow(60000, 0);
    step = slow.next(10);
    EXPECT_EQ(step.kind, WaitKind::Wake);
    EXPECT_EQ(step.waitMs, 59990u);

    // Across the 32-bit wrap of the tick count.
    FrameTimer wrap(200, 0xFFFFFF00u);
    step = wrap.next(0xFFFFFF00u + 50);
    EXPECT_EQ(step.waitMs, 150u);
    EXPECT_EQ(wrap.due(), 0xFFFFFF00u + 200);
}

TEST(FrameTiming, SlotsKeepTheStatedRateThoughWaitsAreWholeMilliseconds) {
    // Periods rounded down (30, 3 fps), rounded up (7 fps) and exact (5 fps): ten seconds of punctual
    // slots end exactly ten seconds later, and late frames with skipped slots keep the same time line.
    struct Case {
        int32_t fps;
    };
    for (const Case c : {Case{30}, Case{3}, Case{7}, Case{5}, Case{29}}) {
        const FrameRate rate{c.fps, 1, 1};
        const uint32_t period = uint32_t(FramePeriodMs(rate));
        FrameTimer punctual(period, 0, 1000, c.fps);
        for (int32_t i = 0; i < 10 * c.fps; ++i)
            punctual.next(punctual.due());
        EXPECT_EQ(punctual.due(), 10000u) << c.fps << " fps";

        FrameTimer late(period, 0, 1000, c.fps);
        int64_t slots = 0;
        while (slots < 10 * c.fps)
            slots += 1 + late.next(late.due() + 3 * period).skipped;
        EXPECT_NEAR(double(late.due()), 1000.0 * double(slots) / c.fps, 1.0) << c.fps << " fps";
    }
}

TEST(FrameTiming, EffectiveRateWindows) {
    struct Case {
        FrameRate rate;
        uint32_t window;
        int32_t firstSlot;  // first frame position at which a rate is computed
    } cases[] = {
        {{5, 1, 1}, 1, 8},
        {{1, 1, 1}, 4, 5},
        {{3, 1, 1}, 2, 8},
        {{30, 1, 1}, 1, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.count);
        EXPECT_EQ(AveragingWindowSeconds(c.rate), c.window);
        EffectiveRate rate(c.rate);
        int32_t first = 0;
        for (int32_t slot = 1; slot <= 100 && !first; ++slot)
            if (rate.update(slot, slot))
                first = slot;
        EXPECT_EQ(first, c.firstSlot);
    }
    // Half the slots dropped: half the rate.
    EffectiveRate half({10, 1, 1});
    ASSERT_TRUE(half.update(20, 10));
    EXPECT_FLOAT_EQ(half.value(), 5.0f);
}

TEST(FrameTiming, OptimalRate) {
    EXPECT_EQ(OptimalFrameRate(10, 1000, 0, 32), 9);    // 95 % of what was reached
    EXPECT_EQ(OptimalFrameRate(0, 1000, 0, 32), 1);     // never below 1
    EXPECT_EQ(OptimalFrameRate(100, 1000, 0, 32), 15);  // never above 15
    EXPECT_EQ(OptimalFrameRate(3, 1000, 1, 8), 4);      // mode 1 scales by the bit depth
    EXPECT_EQ(OptimalFrameRate(3, 1000, 1, 16), 6);
    EXPECT_EQ(OptimalFrameRate(3, 1000, 1, 32), 8);
}

TEST(CaptureAreaRules, ClipsAndRounds) {
    const Area desktop{0, 0, 1280, 1024};
    struct Case {
        int32_t l, t, r, b;
        uint32_t round;
        bool ok;
        Area area;
    } cases[] = {
        {0, 0, 320, 240, 16, true, {0, 0, 320, 240}},
        {0, 0, 328, 240, 16, true, {0, 0, 320, 240}},  // remainder 8 = half: down
        {0, 0, 329, 240, 16, true, {0, 0, 336, 240}},  // remainder 9: up
        {-50, -20, 100, 100, 1, true, {0, 0, 100, 100}},
        {1200, 1000, 1400, 1100, 1, true, {1200, 1000, 80, 24}},
        {1300, 0, 1400, 100, 1, false, {}},  // wholly off screen
        {10, 10, 11, 50, 1, false, {}},      // one pixel wide
        {0, 0, 3, 3, 16, false, {}},         // rounds to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b << " / " << c.round);
        const auto area = CaptureArea(c.l, c.t, c.r, c.b, desktop, c.round);
        ASSERT_EQ(area.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*area, c.area);
        }
    }
    // Monitors left of and above the primary one.
    const auto shifted = CaptureArea(-1920, -100, 100, 100, Area{-1920, -100, 3200, 1124}, 1);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(*shifted, (Area{-1920, -100, 2020, 200}));
}

}  // namespace
}  // namespace slidora::framecap

#pragma once

// Frame timing, kept free of clocks and threads so that every rule can be checked with given tick
// counts. Ticks are 32-bit milliseconds that wrap; differences are taken modulo 2^32.

#include <cstdint>

#include "output_hooks.h"

namespace slidora::framecap {

// a * b / c in 64 bits, rounded to nearest (halves away from zero); -1 when c is 0 or the result does
// not fit 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Milliseconds between frames, rounded: 3 frames per second gives 333.
int32_t FramePeriodMs(const FrameRate& rate);
// Media time of a number of frame slots at the rate the file plays.
int32_t MediaLengthMs(int32_t framePosition, const FrameRate& fileRate);
// Seconds over which the effective rate is averaged: 1 at 5 frames/s or more, 2 at 2-4, else 4.
uint32_t AveragingWindowSeconds(const FrameRate& captureRate);
// Frames per second a capture can keep, from a measurement: 95% of what was reached, at least 1,
// scaled in capture mode 1 by what its partial grabs save, at most 15.
int32_t OptimalFrameRate(uint32_t frames, uint32_t elapsedMs, int32_t captureMode, int32_t bitCount);

enum class WaitKind {
    None,   // too short to bother (10 ms or less)
    Sleep,  // a plain sleep
    Wake,   // longer than a second: on the wake event, so pause, stop and abort cut it short
};

struct TimerStep {
    uint32_t waitMs = 0;
    WaitKind kind = WaitKind::None;
    int32_t skipped = 0;  // frame slots left empty because the frame came late
};

// Keeps a running due time and a lateness accumulator, so late frames turn into skipped slots and the
// stream keeps real time instead of drifting.
// Waits and lateness count in whole milliseconds; exactMs / exactDivisor, when given, is the true period,
// and the rounding difference is carried into the due time so that slots keep the stated rate (33 ms at
// 30 frames per second would otherwise make the video 1% longer than the time it covers).
class FrameTimer {
  public:
    FrameTimer(uint32_t periodMs, uint32_t now, int64_t exactMs = 0, int64_t exactDivisor = 1)
        : period_(periodMs ? periodMs : 1),
          due_(now),
          divisor_(exactMs > 0 && exactDivisor > 0 ? exactDivisor : 1),
          drift_(exactMs > 0 && exactDivisor > 0 ? exactMs - int64_t(period_) * exactDivisor : 0) {}
    void restart(uint32_t now) {  // after a resume: paused time is not owed
        due_ = now;
        carry_ = 0;
    }
    TimerStep next(uint32_t now);
    uint32_t due() const { return due_; }
    uint32_t accumulator() const { return late_; }
    uint32_t period() const { return period_; }

  private:
    void carry(uint32_t periods);

    uint32_t period_;
    uint32_t due_;
    uint32_t late_ = 0;
    int64_t divisor_;
    int64_t drift_;      // true period minus period_, in 1/divisor_ ms
    int64_t carry_ = 0;  // rounding owed to the due time, in 1/divisor_ ms
};

// Captured frames per media second over the last averaging window.
class EffectiveRate {
  public:
    explicit EffectiveRate(const FrameRate& captureRate)
        : rate_(captureRate), window_(AveragingWindowSeconds(captureRate)) {}
    // true when a new value was computed.
    bool update(int32_t framePosition, int32_t capturedFrames);
    float value() const { return value_; }

  private:
    FrameRate rate_;
    uint32_t window_;
    int32_t lastPosition_ = 0;
    int32_t lastCount_ = 0;
    float value_ = 0.0f;
};

// A monotonic millisecond tick.
uint32_t TickCountMs();

}  // namespace slidora::framecap

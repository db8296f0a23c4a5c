/*
 * Implements frame timing arithmetic on plain tick values: MulDiv underlies the period, media
 * length and effective rate, FrameTimer turns each frame's tick into a wait or a count of skipped
 * slots, and EffectiveRate samples captured frames per media second.
 */
#include "timing.h"

#include <chrono>
#include <limits>

namespace slidora::framecap {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * int64_t(b);
    // Rounding uses the remainder: 1000 / 3 leaves 1, and 2 < 3 keeps 333; 2000 / 3 leaves 2, and
    // 4 >= 3 gives 667.
    int64_t q = product / c;
    const int64_t r = product % c;
    // Round half away from zero.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t(c) : int64_t(c)))
        q += ((product < 0) != (c < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min())
        return -1;
    return int32_t(q);
}

int32_t FramePeriodMs(const FrameRate& rate) {
    return MulDiv(1000, rate.unit * rate.per, rate.count);
}

int32_t MediaLengthMs(int32_t framePosition, const FrameRate& fileRate) {
    // The inner MulDiv gives frames per thousand seconds: at 5 frames per second it is 5000, so 10
    // slots last 10 * 1000000 / 5000 = 2000 ms.
    return MulDiv(framePosition, 1000000, MulDiv(fileRate.count, 1000, fileRate.unit * fileRate.per));
}

uint32_t AveragingWindowSeconds(const FrameRate& r) {
    const uint32_t q = uint32_t(r.count) / uint32_t(r.unit * r.per);
    if (q >= 5)
        return 1;
    return q >= 2 ? 2 : 4;
}

int32_t OptimalFrameRate(uint32_t frames, uint32_t elapsedMs, int32_t captureMode, int32_t bitCount) {
    // 95% of the measured rate: 40 frames in 4000 ms give 9; in mode 1 at 24 bits that becomes 27,
    // then is capped at 15.
    uint32_t e = elapsedMs ? uint32_t(uint64_t(frames) * 95000 / (uint64_t(elapsedMs) * 100)) : frames;
    if (e < 1)
        e = 1;
    if (captureMode == GRAB_CAPTURE_MODE_CHANGES)
        e *= bitCount <= 8 ? 2 : bitCount >= 32 ? 4 : 3;
    return int32_t(e < 15 ? e : 15);
}

TimerStep FrameTimer::next(uint32_t now) {
    TimerStep step;
    const uint32_t target = due_ + period_;
    // The signed difference keeps the test right across tick wrap.
    if (int32_t(target - now) > 0) {
        step.waitMs = target - now;
        step.kind = step.waitMs > 1000 ? WaitKind::Wake : step.waitMs > 10 ? WaitKind::Sleep : WaitKind::None;
        due_ = target;
        carry(1);
        return step;
    }
    // Example: period 200, due 1000, now 1650: the accumulator gains 450, two whole periods become
    // skipped slots, 50 ms stays owed and due moves to 1600.
    late_ += (now - due_) - period_;
    const uint32_t n = late_ / period_;
    late_ -= n * period_;
    due_ += (n + 1) * period_;
    carry(n + 1);
    step.skipped = int32_t(n);
    return step;
}

void FrameTimer::carry(uint32_t periods) {
    if (drift_ == 0)
        return;
    carry_ += int64_t(periods) * drift_;
    // At 30 frames per second (exact 1000/30, period 33) each period owes 10/30 ms, so every third
    // frame moves the due time 1 ms later.
    const int64_t whole = carry_ / divisor_;
    carry_ -= whole * divisor_;
    due_ += uint32_t(int32_t(whole));
}

bool EffectiveRate::update(int32_t framePosition, int32_t capturedFrames) {
    const int32_t pos = MulDiv(framePosition, rate_.unit * rate_.per, rate_.count);
    // pos is in media seconds; a new value comes only once more than the window has passed since
    // the last one.
    if (uint32_t(pos - lastPosition_) <= window_)
        return false;
    value_ = float(capturedFrames - lastCount_) / float(pos - lastPosition_);
    lastPosition_ = pos;
    lastCount_ = capturedFrames;
    return true;
}

uint32_t TickCountMs() {
    using namespace std::chrono;
    // Truncated to 32 bits, so the tick wraps as timing.h expects.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace slidora::framecap

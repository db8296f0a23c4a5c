/*
 * Checks, one poll at a time, whether a running show still follows the timing plan. beginSegment
 * chooses the current segment, sets a grace deadline and clears the arrival flag. check compares
 * each reported position with that segment's step: it first waits for the show to arrive, then
 * lets it stay or leave only as the plan allows. failureMessage words a failing verdict from the
 * same current segment.
 */
#include "show_watch.h"

#include <stdexcept>
#include <utility>

#include "job_text.h"

namespace slidora {

ShowWatch::ShowWatch(std::vector<PlannedStep> steps) : steps_(std::move(steps)) {
    // check and failureMessage index steps_[segment_] without a bounds test, so a plan must hold
    // at least the step that segment_ starts on.
    if (steps_.empty())
        throw std::invalid_argument("a show watch needs a plan with at least one step");
}

void ShowWatch::beginSegment(int segment, int64_t nowMs, int graceMs) {
    if (segment < 0 || segment >= static_cast<int>(steps_.size()))
        throw std::out_of_range("segment outside the plan");
    segment_ = segment;
    arrived_ = false;
    // Example: beginSegment(2, 1000, 500) sets the deadline to 1500; at 1400 the previous step
    // still keeps recording, at 1600 it is elsewhere.
    graceEndMs_ = nowMs + graceMs;
}

bool ShowWatch::At(const ShowPosition& position, const PlannedStep& step) {
    // An office that does not tell the step is held to the slide alone.
    return position.running && position.slide == step.slide &&
           (position.step < 0 || position.step == step.step);
}

ShowWatch::Verdict ShowWatch::check(const ShowPosition& position, int64_t nowMs) {
    const PlannedStep& planned = steps_[segment_];
    const bool last = segment_ + 1 == static_cast<int>(steps_.size());
    if (At(position, planned)) {
        arrived_ = true;
        return Verdict::keepRecording;
    }
    // Segment 0 has no earlier step, so before arrival any other position there fails at once,
    // grace or not.
    if (!arrived_) {
        // The office starts a slide's step count afresh before it names the new slide: for a moment
        // the show reads as the old slide's first step. It is still before the click shows.
        const bool stillBefore =
            segment_ > 0 && (At(position, steps_[segment_ - 1]) ||
                             (position.running && position.slide == steps_[segment_ - 1].slide &&
                              position.slide != planned.slide && position.step == 0));
        if (stillBefore && nowMs < graceEndMs_)
            return Verdict::keepRecording;
        return position.running ? Verdict::elsewhere : Verdict::ended;
    }
    // After arrival, leaving is allowed only for a segment that ends by itself: the last one when
    // the show stops, any other on reaching the next planned step.
    if (planned.endsBySelf) {
        if (last && !position.running)
            return Verdict::finishedAsPlanned;
        if (!last && At(position, steps_[segment_ + 1]))
            return Verdict::movedOnAsPlanned;
    }
    return position.running ? Verdict::elsewhere : Verdict::ended;
}

std::string ShowWatch::failureMessage(Verdict verdict, const ShowPosition& position) const {
    const PlannedStep& planned = steps_[segment_];
    // Plan slides count from 0 and are shown from 1; every verdict but ended gets the position
    // comparison.
    if (verdict == Verdict::ended) {
        return (Tr("The slide show ended before the recording was complete.") + QStringLiteral(" ") +
                Tr("The recording expected slide %1.").arg(planned.slide + 1))
            .toStdString();
    }
    return Tr("The slide show is on slide %1, step %2; the recording expected slide %3, step %4.")
        .arg(position.slide + 1)
        .arg(position.step)
        .arg(planned.slide + 1)
        .arg(planned.step)
        .toStdString();
}

}  // namespace slidora

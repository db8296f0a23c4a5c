#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "office_api.h"
#include "timing_plan.h"

namespace slidora {

// Holds the show to the timing plan while it is recorded. After an advance the show must reach the
// planned step (a click takes a moment to show), then stay on it while the segment records, and leave
// it by itself only where the plan says so.
class ShowWatch {
  public:
    enum class Verdict {
        keepRecording,
        movedOnAsPlanned,   // the show left a segment that ends by itself for the next planned step
        finishedAsPlanned,  // the show ended by itself after the last segment, which ends by itself
        ended,              // the show ended, or the office went away, before the plan was done
        elsewhere,          // the show is on another slide or step than planned
    };

    explicit ShowWatch(std::vector<PlannedStep> steps);

    // Segment `segment` (from 0) begins now; until graceMs have passed the show may still be on the
    // step before it.
    void beginSegment(int segment, int64_t nowMs, int graceMs);
    Verdict check(const ShowPosition& position, int64_t nowMs);
    // The message for a failing verdict, naming the slide (and step) the plan expected.
    std::string failureMessage(Verdict verdict, const ShowPosition& position) const;

    int segment() const { return segment_; }
    // Whether the show has been seen on the current segment's step.
    bool arrived() const { return arrived_; }
    const PlannedStep& planned() const { return steps_[segment_]; }

  private:
    static bool At(const ShowPosition& position, const PlannedStep& step);

    std::vector<PlannedStep> steps_;
    int segment_ = 0;
    bool arrived_ = false;
    int64_t graceEndMs_ = 0;
};

}  // namespace slidora

#pragma once

namespace slidora {

class JobView;

// The whole job's progress (ProgressBar2): the job sets the total after recording and steps once per
// converted segment; authoring steps once per step of its own.
struct JobProgress {
    int step = 0;
    int total = 0;

    // One step further, shown at once.
    void advance(JobView& view);
    void show(JobView& view) const;
};

}  // namespace slidora

/*
 * Moves the job-wide step count on and pushes step and total to the view's total progress bar.
 */
#include "job_progress.h"

#include "job_view.h"

namespace slidora {

void JobProgress::advance(JobView& view) {
    ++step;
    show(view);
}

void JobProgress::show(JobView& view) const {
    view.setTotalProgress(step, total);
}

}  // namespace slidora

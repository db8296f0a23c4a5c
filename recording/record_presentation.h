#pragma once

#include <string>

#include "job_view.h"
#include "stage_values.h"
#include "work_tree.h"

namespace slidora {

// Opens the recording window modally on the presentation and records it into the tree's avi folder,
// one segment n as avi/<n>.avi with mpg/<n>.mpg as the file its conversion makes. Returns ok false after
// a failure, which the window has already shown, untranslated, through view.showMessage, and after a
// cancel. The show runs on a display of the recording's own unless options.showOnScreen. The office process and
// the display it started never outlive the call. beforeRecording, when set, may refuse the recording
// once the plan is known.
Recording RecordPresentation(const std::string& presentationFile, const WorkTree& tree, JobView& view,
                             const RecordingCheck& beforeRecording = {},
                             const RecordingOptions& options = {});

}  // namespace slidora

#pragma once

#include <string>

#include "job_context.h"

namespace slidora {

// Opens the recording window modally on the presentation and records it into ctx's WorkRoot/avi,
// filling ctx.ListBox1 with WorkRoot/avi/<n>.avi and ctx.ListBox2 with WorkRoot/mpg/<n>.mpg. Returns
// RecordingOk false after a failure, which the window has already shown, untranslated, through
// ctx.view.showMessage. The office process it started never outlives the call.
RecordingOutcome RecordPresentation(const std::string& presentationFile, JobContext& ctx);

}  // namespace slidora

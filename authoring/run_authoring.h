#pragma once

#include "job_context.h"

namespace slidora {

// The authoring driver: slide list, menu pictures and menu video, scripts, spumux and dvdauthor runs into
// WorkDir + "dvd", every step logged in ctx.Memo2. Success is judged afterwards by the job from the log
// and the authored tree. Throws when a picture or script cannot be read or written, or the work folder
// cannot be entered; also when the slide list is empty, with the message "Error".
void RunAuthoring(JobContext& ctx);

}  // namespace slidora

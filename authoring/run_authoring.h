#pragma once

#include "job_context.h"

namespace slidora {

// The authoring driver: slide list, menu pictures and menu video, scripts, spumux and dvdauthor runs into
// WorkDir + "dvd", every step logged in ctx.Memo2. Success is judged afterwards by the job from the log
// and the authored tree. Messages (translated) go to ctx.view.showMessage; an empty slide list shows
// "Error" and authors nothing. Throws when a picture or script cannot be read or written, or the work
// folder cannot be entered by the tools. The program's current directory is left as it is.
void RunAuthoring(JobContext& ctx);

}  // namespace slidora

#pragma once

#include "menu_pictures.h"
#include "stage_values.h"

namespace slidora {

// The authoring driver: slide list, menu pictures and menu video, scripts, spumux and dvdauthor runs into
// the tree's dvd folder, every step logged in job.authoringLog. Success is judged afterwards by the job
// from the log and the authored tree. Messages (translated) go to job.view.showMessage; an empty slide
// list shows "Error" and authors nothing. Throws when a picture or script cannot be read or written, or
// the work folder cannot be entered by the tools. The program's current directory is left as it is.
// The menu video is made from the cover by convertMenuStill, which the program takes from its converter.
void RunAuthoring(AuthoringJob& job, const MenuStillConverter& convertMenuStill);

}  // namespace slidora

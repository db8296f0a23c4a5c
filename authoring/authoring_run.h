#pragma once

#include <functional>
#include <string>

#include "job_context.h"
#include "slide_list.h"

namespace slidora {

// What the driver needs from outside its own folder, so tests can stand in for the GUI and the converter.
struct AuthoringHooks {
    ShowMessageFn showMessage;                          // message boxes ("Error", FFmpeg not loadable)
    std::function<void(JobContext&)> convertMenuStill;  // ctx.ImageEnView1 -> ctx.settings.MenuVideoFile
};

// The whole run; see RunAuthoring.
void RunAuthoring(JobContext& ctx, const AuthoringHooks& hooks);

// WorkDir + "spucover.xml", "spuslide1.xml" and, unless there is exactly one slide, "spuslide2.xml".
void WriteSubpictureScripts(JobContext& ctx);
// WorkDir + "dvd.xml" for the slide list, authoring into WorkRoot + "/dvd"; the slides are spread over
// title sets by the sizes of their segments (PlanTitleSets, which throws for a deck beyond the DVD's menus).
void WriteAuthoringScript(JobContext& ctx);
// Runs spumux per menu and dvdauthor once, logging as it goes. With an empty slide list shows "Error"
// after the cover run and returns false without authoring.
bool RunAuthoringTools(JobContext& ctx, const ShowMessageFn& showMessage);

// One step of ProgressBar2.
void StepProgress(JobContext& ctx);

}  // namespace slidora

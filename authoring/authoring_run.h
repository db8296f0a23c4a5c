#pragma once

#include <functional>
#include <string>

#include "menu_pictures.h"
#include "slide_list.h"

namespace slidora {

// What the driver needs from outside its own folder, so tests can stand in for the GUI and the converter.
struct AuthoringHooks {
    ShowMessageFn showMessage;            // message boxes ("Error", FFmpeg not loadable)
    MenuStillConverter convertMenuStill;  // the cover picture -> the menu video
};

// The whole run; see RunAuthoring.
void RunAuthoring(AuthoringJob& job, const AuthoringHooks& hooks);

// "spucover.xml", "spuslide1.xml" and, unless there is exactly one slide, "spuslide2.xml" in the root.
void WriteSubpictureScripts(AuthoringJob& job);
// "dvd.xml" in the root for the slide list, authoring into the tree's dvd folder; the slides are spread
// over title sets by the sizes of their segments (PlanTitleSets, which throws for a deck beyond the DVD's
// menus).
void WriteAuthoringScript(AuthoringJob& job);
// Runs spumux per menu and dvdauthor once, logging as it goes. With an empty slide list shows "Error"
// after the cover run and returns false without authoring.
// A spumux run whose output file cannot be written throws WriteFailure naming that file, before the next
// tool starts; so does a dvdauthor run that failed where the DVD folder cannot be written (full, gone).
bool RunAuthoringTools(AuthoringJob& job, const ShowMessageFn& showMessage);

// The reason a tool's run gives for output it could not write: spumux's "ERR:  Write error <n> --
// <reason>" or the shell's "cannot create <file>: <reason>"; empty when it gives none.
std::string ToolWriteFailureCause(const std::string& toolOutput);

}  // namespace slidora

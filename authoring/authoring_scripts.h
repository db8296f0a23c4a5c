#pragma once

#include <string>
#include <vector>

#include "disc_layout.h"

namespace slidora {

// Texts of the sub-picture scripts, the authoring script and the tool command lines. The script texts
// exclude the final CR LF that WriteTextFile adds.

// Escapes text for an XML attribute value; text without & < > " or control spaces comes back unchanged.
std::string XmlEscape(const std::string& text);
// "4:3" for aspect code 2, "16:9" for 3.
std::string AspectText(int aspectCode);

// workDir ends with '/'.
std::string CoverSubpictureScript(const std::string& workDir);
// menu is 1 (the first slide's menu) or 2 (the menus of slides 2 to N); singleSlide when N is 1.
std::string SlideSubpictureScript(const std::string& workDir, int menu, bool singleSlide);
std::string AuthoringScript(const std::string& workDir, const std::string& dvdFolder, int slideCount,
                            const std::string& tvStandard, const std::string& aspect);
// The same menus spread over the title sets of PlanTitleSets. One title set gives the text above. With
// several, each title set's menus jump among themselves, and a jump into another title set goes through
// the video manager: its menu t enters title set t at its first menu (the cover in title set 1), whose
// pre-commands move on to the title set's last menu when g1 is 1 (the way "previous" arrives). Every
// title set carries the cover video as its title, since dvdauthor wants one; the disc starts with title 1.
std::string AuthoringScript(const std::string& workDir, const std::string& dvdFolder,
                            const std::vector<TitleSetMenus>& titleSets, const std::string& tvStandard,
                            const std::string& aspect);

// Command lines for RunConsoleTool; every inserted path is quoted for the shell.
std::string CoverCommand(const std::string& workDir);
// Slide k (from 1) is muxed with "spuslide1.xml" when k is 1, else "spuslide2.xml".
std::string SlideCommand(const std::string& workDir, int k, const std::string& segmentPath);
std::string AuthoringCommand(const std::string& workDir);

// Creates or replaces the file with text + CR LF; throws WriteFailure (the path and the reason) on failure.
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace slidora

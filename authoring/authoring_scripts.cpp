/*
 * Builds the text of the spumux sub-picture scripts, the dvdauthor authoring script and the shell
 * command lines that run both tools on them. Every path starts from a work folder ending in '/'.
 * Paths are escaped with XmlEscape inside XML and quoted with ShellQuote on command lines. File
 * names tie the pieces together: CoverCommand and SlideCommand write mm0.mpg and mm<k>.mpg, which
 * the authoring scripts then list as menu videos. SlideCommand also picks the spuslide script that
 * SlideSubpictureScript produced for that menu. Either AuthoringScript overload yields the text
 * that WriteTextFile stores as dvd.xml.
 */
#include "authoring_scripts.h"

#include <stdexcept>

#include "console_tool.h"
#include "write_failure.h"

namespace slidora {
namespace {

const char* const kCoverButton = R"(<button x0="110" y0="50" x1="360" y1="90"/>)";
const char* const kPreviousButton = R"(<button x0="30" y0="400" x1="60" y1="430"/>)";
const char* const kNextButton = R"(<button x0="660" y0="400" x1="690" y1="430"/>)";

// Both overlay pictures are taken from the work folder's temp subfolder and escaped as attribute
// values. buttons is inserted unescaped, so it must already be well-formed XML, as the button
// constants above are.
std::string SubpictureScript(const std::string& workDir, const std::string& highlight,
                             const std::string& select, const std::string& buttons) {
    return R"(<subpictures><stream><spu start="00:00:00.0" end="00:00:00.0" highlight=")" +
           XmlEscape(workDir + "temp/" + highlight) + R"(" select=")" +
           XmlEscape(workDir + "temp/" + select) + R"(" transparent="010101" force="yes" autoorder="rows">)" +
           buttons + "</spu></stream></subpictures>";
}

// Jumps to menu `target` within the current title set, counted from 1. In title set 1 menu 1 is
// the cover and slide k's menu is k + 1.
std::string JumpButton(int target, bool slide) {
    // A slide's command carries two spaces after "menu", the cover's one.
    return std::string("<button> jump menu ") + (slide ? " " : "") + std::to_string(target) + "; </button>";
}

// A jump into another title set, through the video manager's menu that enters it.
std::string ManagerButton(int titleSet, bool toItsLastMenu) {
    // With toItsLastMenu, g1 = 1 makes the target title set's entry pre-commands skip on to its
    // last menu, so "previous" from a title set's first slide lands on the slide just before it.
    return std::string("<button> ") + (toItsLastMenu ? "g1 = 1; " : "") + "jump vmgm menu " +
           std::to_string(titleSet) + "; </button>";
}

// The title that each title set carries is the cover video m0.mpg as one chapter, whose post
// command calls back into the title set's menus. escapedWorkDir must already be escaped.
std::string Titles(const std::string& escapedWorkDir, const std::string& tvStandard,
                   const std::string& aspect) {
    return "<titles><video format=\"" + tvStandard + "\" aspect=\"" + aspect + "\"/><pgc><vob file=\"" +
           escapedWorkDir + "m0.mpg\" chapters=\"00:00:00.00\" /><post>call menu;</post></pgc></titles>";
}

}  // namespace

// Apostrophes pass through unchanged; every attribute built in this file is double-quoted, so they
// need no escaping there.
std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Attribute values turn raw line breaks and tabs into spaces when read.
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string AspectText(int aspectCode) {
    // Any code other than 3 gives "4:3".
    return aspectCode == 3 ? "16:9" : "4:3";
}

std::string CoverSubpictureScript(const std::string& workDir) {
    return SubpictureScript(workDir, "rootmenu-highlight.png", "rootmenu-select.png", kCoverButton);
}

std::string SlideSubpictureScript(const std::string& workDir, int menu, bool singleSlide) {
    const std::string stem = "slideshowmenu" + std::to_string(menu);
    // With one slide only the previous button is listed. Otherwise next comes before previous, the
    // same order in which AuthoringScript writes the two jump commands of each slide menu.
    const std::string buttons =
        singleSlide ? std::string(kPreviousButton) : std::string(kNextButton) + kPreviousButton;
    return SubpictureScript(workDir, stem + "-highlight.png", stem + "-select.png", buttons);
}

// Example with 3 slides: slide 1 (menu 2) goes next to menu 3 and back to menu 1, the cover. Slide
// 3 (menu 4) goes next to menu 1 and back to menu 3. A single slide gets one jump, back to the
// cover.
std::string AuthoringScript(const std::string& workDir, const std::string& dvdFolder, int slideCount,
                            const std::string& tvStandard, const std::string& aspect) {
    const std::string w = XmlEscape(workDir);
    std::string s =
        "<dvdauthor dest=\"" + XmlEscape(dvdFolder) + "\"><vmgm></vmgm><titleset>\r\n<menus><pgc>";
    // Menus pause for ever on their last picture so their buttons stay live after the video.
    s += "<vob file=\"" + w + "mm0.mpg\" pause=\"inf\"/>" + JumpButton(2, false) + "</pgc>";
    for (int k = 1; k <= slideCount; ++k) {
        s += "<pgc><vob file=\"" + w + "mm" + std::to_string(k) + ".mpg\" pause=\"inf\"/>";
        if (slideCount == 1) {
            s += JumpButton(1, true);
        } else {
            s += JumpButton(k < slideCount ? k + 2 : 1, true);
            s += JumpButton(k, true);
        }
        s += "</pgc>";
    }
    s += "</menus>";
    s += Titles(w, tvStandard, aspect);
    s += "</titleset></dvdauthor>";
    return s;
}

std::string AuthoringScript(const std::string& workDir, const std::string& dvdFolder,
                            const std::vector<TitleSetMenus>& titleSets, const std::string& tvStandard,
                            const std::string& aspect) {
    // Zero or one title set falls back to the single-title-set layout, and with none the slide
    // count is 0.
    if (titleSets.size() <= 1)
        return AuthoringScript(workDir, dvdFolder, titleSets.empty() ? 0 : titleSets[0].slideCount,
                               tvStandard, aspect);
    const std::string w = XmlEscape(workDir);
    const int sets = int(titleSets.size());
    // The sets cover the deck in order, so the last set's end is the total slide count.
    const int slides = titleSets.back().firstSlide + titleSets.back().slideCount;
    // The disc still starts with the cover video, as it does without video manager menus.
    std::string s =
        "<dvdauthor dest=\"" + XmlEscape(dvdFolder) + "\"><vmgm><fpc> jump title 1; </fpc><menus>";
    // Video manager menu t only enters title set t at its root menu, and this is where every
    // cross-set jump from ManagerButton lands.
    for (int t = 1; t <= sets; ++t)
        s += "<pgc><pre> jump titleset " + std::to_string(t) + " menu entry root; </pre></pgc>";
    s += "</menus></vmgm>";
    for (int t = 1; t <= sets; ++t) {
        const TitleSetMenus& set = titleSets[size_t(t - 1)];
        const int firstMenu = t == 1 ? 2 : 1;  // the cover comes first in title set 1
        const int lastMenu = firstMenu + set.slideCount - 1;
        // g1 is cleared on every entry, so only the "previous" that set it moves on.
        const std::string entry =
            "<pgc entry=\"root\"><pre> " +
            (lastMenu > 1 ? "if (g1 eq 1) { g1 = 0; jump menu " + std::to_string(lastMenu) + "; }"
                          : std::string("g1 = 0;")) +
            " </pre>";
        s += "<titleset>\r\n<menus>";
        // Title set 1's root menu is the cover. When the planner put no slides in it, the cover
        // hands over to title set 2 through the video manager.
        if (t == 1) {
            s += entry + "<vob file=\"" + w + "mm0.mpg\" pause=\"inf\"/>" +
                 (set.slideCount > 0 ? JumpButton(2, false) : ManagerButton(2, false)) + "</pgc>";
        }
        // Example with sets {0, 98} and {98, 5}: slide 98 is menu 99 of set 1, and its next button
        // enters vmgm menu 2. Slide 99 is menu 1 of set 2; its previous button sets g1 and enters
        // set 1, whose root jumps on to menu 99. Slide 103, the last, returns to the cover.
        for (int j = 0; j < set.slideCount; ++j) {
            const int slide = set.firstSlide + j + 1;
            const int menu = firstMenu + j;
            // Only a title set's menu 1 carries the entry pre-commands; in title set 1 that is the
            // cover menu written above.
            s += menu == 1 ? entry : std::string("<pgc>");
            s += "<vob file=\"" + w + "mm" + std::to_string(slide) + ".mpg\" pause=\"inf\"/>";
            if (slide == slides)
                s += ManagerButton(1, false);  // the cover
            else if (j + 1 == set.slideCount)
                s += ManagerButton(t + 1, false);
            else
                s += JumpButton(menu + 1, true);
            if (slide == 1)
                s += t == 1 ? JumpButton(1, true) : ManagerButton(1, false);  // the cover
            else if (j == 0)
                s += ManagerButton(t - 1, true);
            else
                s += JumpButton(menu - 1, true);
            s += "</pgc>";
        }
        s += "</menus>" + Titles(w, tvStandard, aspect) + "</titleset>";
    }
    s += "</dvdauthor>";
    return s;
}

std::string CoverCommand(const std::string& workDir) {
    // spumux takes the script as its argument, reads the video on standard input and writes the
    // muxed menu video to standard output, redirected here to mm0.mpg.
    return std::string(kShellPrefix) + "spumux " + ShellQuote(workDir + "spucover.xml") + " <" +
           ShellQuote(workDir + "m0.mpg") + ">   " + ShellQuote(workDir + "mm0.mpg");
}

std::string SlideCommand(const std::string& workDir, int k, const std::string& segmentPath) {
    const std::string script = k == 1 ? "spuslide1.xml" : "spuslide2.xml";
    // The output name mm<k>.mpg is the one AuthoringScript lists for slide k's menu.
    return std::string(kShellPrefix) + "\"spumux\" " + ShellQuote(workDir + script) + " <" +
           ShellQuote(segmentPath) + ">   " + ShellQuote(workDir + "mm" + std::to_string(k) + ".mpg");
}

std::string AuthoringCommand(const std::string& workDir) {
    return std::string(kShellPrefix) + "\"dvdauthor\" -x " + ShellQuote(workDir + "dvd.xml");
}

void WriteTextFile(const std::string& path, const std::string& text) {
    const std::string line = text + "\r\n";
    WriteFileBytes(path, line.data(), line.size());
}

}  // namespace slidora

#include "authoring_scripts.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "console_tool.h"

namespace slidora {
namespace {

const char* const kCoverButton = R"(<button x0="110" y0="50" x1="360" y1="90"/>)";
const char* const kPreviousButton = R"(<button x0="30" y0="400" x1="60" y1="430"/>)";
const char* const kNextButton = R"(<button x0="660" y0="400" x1="690" y1="430"/>)";

std::string SubpictureScript(const std::string& workDir, const std::string& highlight,
                             const std::string& select, const std::string& buttons) {
    return R"(<subpictures><stream><spu start="00:00:00.0" end="00:00:00.0" highlight=")" +
           XmlEscape(workDir + "temp/" + highlight) + R"(" select=")" +
           XmlEscape(workDir + "temp/" + select) + R"(" transparent="010101" force="yes" autoorder="rows">)" +
           buttons + "</spu></stream></subpictures>";
}

std::string JumpButton(int target, bool slide) {
    // A slide's command carries two spaces after "menu", the cover's one.
    return std::string("<button> jump menu ") + (slide ? " " : "") + std::to_string(target) + "; </button>";
}

}  // namespace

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
    return aspectCode == 3 ? "16:9" : "4:3";
}

std::string CoverSubpictureScript(const std::string& workDir) {
    return SubpictureScript(workDir, "rootmenu-highlight.png", "rootmenu-select.png", kCoverButton);
}

std::string SlideSubpictureScript(const std::string& workDir, int menu, bool singleSlide) {
    const std::string stem = "slideshowmenu" + std::to_string(menu);
    const std::string buttons =
        singleSlide ? std::string(kPreviousButton) : std::string(kNextButton) + kPreviousButton;
    return SubpictureScript(workDir, stem + "-highlight.png", stem + "-select.png", buttons);
}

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
    s += "<titles><video format=\"" + tvStandard + "\" aspect=\"" + aspect + "\"/><pgc><vob file=\"" + w +
         "m0.mpg\" chapters=\"00:00:00.00\" /><post>call menu;</post></pgc></titles>";
    s += "</titleset></dvdauthor>";
    return s;
}

std::string CoverCommand(const std::string& workDir) {
    return std::string(kShellPrefix) + "spumux " + ShellQuote(workDir + "spucover.xml") + " <" +
           ShellQuote(workDir + "m0.mpg") + ">   " + ShellQuote(workDir + "mm0.mpg");
}

std::string SlideCommand(const std::string& workDir, int k, const std::string& segmentPath) {
    const std::string script = k == 1 ? "spuslide1.xml" : "spuslide2.xml";
    return std::string(kShellPrefix) + "\"spumux\" " + ShellQuote(workDir + script) + " <" +
           ShellQuote(segmentPath) + ">   " + ShellQuote(workDir + "mm" + std::to_string(k) + ".mpg");
}

std::string AuthoringCommand(const std::string& workDir) {
    return std::string(kShellPrefix) + "\"dvdauthor\" -x " + ShellQuote(workDir + "dvd.xml");
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out << text << "\r\n";
    if (out)
        out.close();
    if (!out)
        throw std::runtime_error("Cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace slidora

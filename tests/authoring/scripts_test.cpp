// The sub-picture and authoring scripts byte for byte, and the tool command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QXmlStreamReader>

#include "authoring_fixture.h"
#include "authoring_run.h"
#include "authoring_scripts.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::Job;
using test::TempFolder;

// Reads in binary so the scripts' \r\n endings survive for the byte-for-byte comparison. A file
// that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fills the folder placeholders W (work folder, ending with '/') and D (the DVD folder) of a template.
std::string Fill(std::string text, const std::string& w, const std::string& d) {
    // Every capital W and D is replaced, so templates may contain those letters only as
    // placeholders. For example, "Wm0.mpg" with w "/t/" becomes "/t/m0.mpg".
    std::string out;
    for (char c : text) {
        if (c == 'W')
            out += w;
        else if (c == 'D')
            out += d;
        else
            out += c;
    }
    return out;
}

// The cover has one button on the same box whose outline the picture test checks.
const char* const kCover =
    R"(<subpictures><stream><spu start="00:00:00.0" end="00:00:00.0" highlight="Wtemp/rootmenu-highlight.png" )"
    R"(select="Wtemp/rootmenu-select.png" transparent="010101" force="yes" autoorder="rows">)"
    R"(<button x0="110" y0="50" x1="360" y1="90"/></spu></stream></subpictures>)"
    "\r\n";
// With one slide, the only button is "previous" at (30, 400)-(60, 430).
const char* const kSlide1Single =
    R"(<subpictures><stream><spu start="00:00:00.0" end="00:00:00.0" )"
    R"(highlight="Wtemp/slideshowmenu1-highlight.png" select="Wtemp/slideshowmenu1-select.png" )"
    R"(transparent="010101" force="yes" autoorder="rows"><button x0="30" y0="400" x1="60" y1="430"/>)"
    R"(</spu></stream></subpictures>)"
    "\r\n";
// The "next" button (660, 400)-(690, 430) comes before "previous", and the button order is part of
// the exact bytes.
const char* const kSlide1 =
    R"(<subpictures><stream><spu start="00:00:00.0" end="00:00:00.0" )"
    R"(highlight="Wtemp/slideshowmenu1-highlight.png" select="Wtemp/slideshowmenu1-select.png" )"
    R"(transparent="010101" force="yes" autoorder="rows"><button x0="660" y0="400" x1="690" y1="430"/>)"
    R"(<button x0="30" y0="400" x1="60" y1="430"/></spu></stream></subpictures>)"
    "\r\n";
// The same two buttons as kSlide1, pointing at the slideshowmenu2 pictures.
const char* const kSlide2 =
    R"(<subpictures><stream><spu start="00:00:00.0" end="00:00:00.0" )"
    R"(highlight="Wtemp/slideshowmenu2-highlight.png" select="Wtemp/slideshowmenu2-select.png" )"
    R"(transparent="010101" force="yes" autoorder="rows"><button x0="660" y0="400" x1="690" y1="430"/>)"
    R"(<button x0="30" y0="400" x1="60" y1="430"/></spu></stream></subpictures>)"
    "\r\n";

// The shared tail: one title playing m0.mpg that calls the menu when it ends.
const char* const kTitles =
    R"(</menus><titles><video format="NTSC" aspect="4:3"/><pgc><vob file="Wm0.mpg" chapters="00:00:00.00" />)"
    R"(<post>call menu;</post></pgc></titles></titleset></dvdauthor>)"
    "\r\n";
// The shared head: the cover menu mm0 with a single button that jumps to menu 2.
const std::string kDvdHead =
    "<dvdauthor dest=\"D\"><vmgm></vmgm><titleset>\r\n"
    R"(<menus><pgc><vob file="Wmm0.mpg" pause="inf"/><button> jump menu 2; </button></pgc>)";

struct ScriptCase {
    int slides;
    const char* slide1;
    const char* slide2;  // null: not written
    // The expected dvd.xml. For three slides, mmk is menu k+1; its "next" jumps to menu k+2, and
    // the last one wraps to menu 1; its "previous" jumps to menu k, so mm1 returns to the cover.
    // The jumps to slide menus are written with two spaces.
    std::string dvd;
};

// Cases run in this order in one folder, so each also shows that a rerun rewrites every script whole.
const ScriptCase kCases[] = {
    {1, kSlide1Single, nullptr,
     kDvdHead + R"(<pgc><vob file="Wmm1.mpg" pause="inf"/><button> jump menu  1; </button></pgc>)" + kTitles},
    {3, kSlide1, kSlide2,
     kDvdHead +
         R"(<pgc><vob file="Wmm1.mpg" pause="inf"/><button> jump menu  3; </button><button> jump menu  1; </button></pgc>)"
         R"(<pgc><vob file="Wmm2.mpg" pause="inf"/><button> jump menu  4; </button><button> jump menu  2; </button></pgc>)"
         R"(<pgc><vob file="Wmm3.mpg" pause="inf"/><button> jump menu  1; </button><button> jump menu  3; </button></pgc>)" +
         kTitles},
    {0, kSlide1, kSlide2, kDvdHead + kTitles},
    // The worked example of two slides, menus pausing for ever.
    {2, kSlide1, kSlide2,
     "<dvdauthor dest=\"D\"><vmgm></vmgm><titleset>\r\n"
     R"(<menus><pgc><vob file="Wmm0.mpg" pause="inf"/><button> jump menu 2; </button></pgc><pgc><vob file="Wmm1.mpg" pause="inf"/><button> jump menu  3; </button><button> jump menu  1; </button></pgc><pgc><vob file="Wmm2.mpg" pause="inf"/><button> jump menu  1; </button><button> jump menu  2; </button></pgc></menus><titles><video format="NTSC" aspect="4:3"/><pgc><vob file="Wm0.mpg" chapters="00:00:00.00" /><post>call menu;</post></pgc></titles></titleset></dvdauthor>)"
     "\r\n"},
};

TEST(AuthoringScripts, MatchTemplatesByteForByte) {
    TempFolder root("scripts");
    // w ends with a slash, while d, the DVD folder, does not.
    const std::string w = root.path() + "/";
    const std::string d = root.path() + "/dvd";
    for (const ScriptCase& c : kCases) {
        SCOPED_TRACE("slides: " + std::to_string(c.slides));
        // A new job on the same root each time, so the files written by the previous case are
        // still there to be overwritten.
        Job job(root.path(), test::ProgramFolder());
        std::vector<std::string> segments;
        // Segment k is named mpg/k.mpg.
        for (int k = 1; k <= c.slides; ++k)
            segments.push_back(w + "mpg/" + std::to_string(k) + ".mpg");
        job.addSlides(segments);

        // The two writers together must leave exactly these two statuses and progress steps, in
        // this order.
        WriteSubpictureScripts(job.authoring);
        WriteAuthoringScript(job.authoring);

        EXPECT_EQ(ReadFile(w + "spucover.xml"), Fill(kCover, w, d));
        EXPECT_EQ(ReadFile(w + "spuslide1.xml"), Fill(c.slide1, w, d));
        // A null slide2 means the second slide script must not exist at all, not merely be empty.
        if (c.slide2)
            EXPECT_EQ(ReadFile(w + "spuslide2.xml"), Fill(c.slide2, w, d));
        else
            EXPECT_FALSE(fs::exists(w + "spuslide2.xml"));
        EXPECT_EQ(ReadFile(w + "dvd.xml"), Fill(c.dvd, w, d));
        EXPECT_EQ(job.view.statuses,
                  (std::vector<std::string>{"Creating cover menu data", "Creating menu data"}));
        EXPECT_EQ(job.view.progress, (std::vector<std::pair<int, int>>{{6, 100}, {7, 100}}));
    }
}

TEST(AuthoringScripts, TitleCarriesTheJobsStandardAndAspect) {
    // Aspect code 2 must come out as 4:3 and code 3 as 16:9, in both standards.
    struct {
        const char* standard;
        int aspectCode;
        const char* video;
    } cases[] = {{"NTSC", 2, R"(<video format="NTSC" aspect="4:3"/>)"},
                 {"NTSC", 3, R"(<video format="NTSC" aspect="16:9"/>)"},
                 {"PAL", 2, R"(<video format="PAL" aspect="4:3"/>)"},
                 {"PAL", 3, R"(<video format="PAL" aspect="16:9"/>)"}};
    TempFolder root("aspects");
    for (const auto& c : cases) {
        Job job(root.path(), test::ProgramFolder(), c.standard, c.aspectCode);
        job.addSlides({"a.mpg"});
        WriteAuthoringScript(job.authoring);
        // Only the video element is searched for; its exact placement is covered by the
        // byte-for-byte test.
        EXPECT_NE(ReadFile(root.path() + "/dvd.xml").find(c.video), std::string::npos) << c.video;
    }
}

// Every attribute value of the scripts, read back by an XML reader.
std::vector<std::string> AttributeValues(const std::string& xml, const char* attribute) {
    // Walks the whole document and takes the attribute from each start element that has it, in
    // document order.
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::vector<std::string> values;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.attributes().hasAttribute(attribute))
            values.push_back(reader.attributes().value(attribute).toString().toStdString());
    }
    // A parse error fails the test, so a path that was written without escaping shows up here, not
    // as a wrong value.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

TEST(AuthoringScripts, PathsWithXmlCharactersReadBackUnchanged) {
    TempFolder base("xml");
    // The work folder name holds every character XML must escape, plus a tab and a newline. Values
    // must read back exactly as given.
    const std::string root = base.path() + "/a & b <c> \"d\" 'e'\tf\ng";
    Job job(root, test::ProgramFolder());
    // Two slides give menus mm0 to mm2, so spuslide2.xml is written.
    job.addSlides({root + "/mpg/1.mpg", root + "/mpg/2.mpg"});
    WriteSubpictureScripts(job.authoring);
    WriteAuthoringScript(job.authoring);
    const std::string w = root + "/";
    EXPECT_EQ(AttributeValues(ReadFile(w + "spucover.xml"), "highlight"),
              std::vector<std::string>{w + "temp/rootmenu-highlight.png"});
    EXPECT_EQ(AttributeValues(ReadFile(w + "spuslide2.xml"), "select"),
              std::vector<std::string>{w + "temp/slideshowmenu2-select.png"});
    const std::string dvd = ReadFile(w + "dvd.xml");
    EXPECT_EQ(AttributeValues(dvd, "dest"), std::vector<std::string>{root + "/dvd"});
    // The menu files come first, then the title's m0.mpg.
    EXPECT_EQ(AttributeValues(dvd, "file"),
              (std::vector<std::string>{w + "mm0.mpg", w + "mm1.mpg", w + "mm2.mpg", w + "m0.mpg"}));
}

// Every path is wrapped in single quotes. An embedded quote becomes '\'' (close, escaped quote,
// reopen), so "/it's/" turns into '/it'\''s/'. Slide 1 uses spuslide1.xml and slide 12 uses
// spuslide2.xml, while the output is always mm followed by the index.
TEST(AuthoringScripts, CommandLinesQuoteEveryPath) {
    const std::string w = "/home/u/work/";
    EXPECT_EQ(CoverCommand(w),
              "/bin/sh -c spumux '/home/u/work/spucover.xml' <'/home/u/work/m0.mpg'>   "
              "'/home/u/work/mm0.mpg'");
    EXPECT_EQ(SlideCommand(w, 1, "/home/u/work/mpg/0.mpg"),
              "/bin/sh -c \"spumux\" '/home/u/work/spuslide1.xml' <'/home/u/work/mpg/0.mpg'>   "
              "'/home/u/work/mm1.mpg'");
    EXPECT_EQ(SlideCommand(w, 12, "/s.mpg"),
              "/bin/sh -c \"spumux\" '/home/u/work/spuslide2.xml' <'/s.mpg'>   '/home/u/work/mm12.mpg'");
    EXPECT_EQ(AuthoringCommand(w), "/bin/sh -c \"dvdauthor\" -x '/home/u/work/dvd.xml'");
    EXPECT_EQ(CoverCommand("/it's/"),
              "/bin/sh -c spumux '/it'\\''s/spucover.xml' <'/it'\\''s/m0.mpg'>   '/it'\\''s/mm0.mpg'");
}

TEST(AuthoringScripts, UnwritableScriptThrows) {
    TempFolder root("unwritable");
    Job job(root.path(), test::ProgramFolder());
    // A work tree that points at a folder which does not exist, so every script write has nowhere
    // to go.
    job.tree = WorkTree::At(root.path() + "/missing");
    EXPECT_THROW(WriteSubpictureScripts(job.authoring), std::runtime_error);
    // WriteTextFile throws instead of failing silently when its folder is missing.
    EXPECT_THROW(WriteTextFile(root.path() + "/missing/x.xml", "x"), std::runtime_error);
}

}  // namespace
}  // namespace slidora

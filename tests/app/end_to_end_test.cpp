// The whole program in batch mode with no display at all (as over SSH): a PowerPoint file made by
// LibreOffice from a small flat presentation is recorded on the program's own display, converted,
// authored and written to a disc image.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "console_tool.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Two slides without animations, each with its own background colour and a line of text.
const char* const kFlatPresentation = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"/></style:page-layout>
  <style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties draw:fill="solid" draw:fill-color="#1f4e79"/></style:style>
  <style:style style:name="dp2" style:family="drawing-page"><style:drawing-page-properties draw:fill="solid" draw:fill-color="#7a1f1f"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>
  <draw:page draw:name="one" draw:style-name="dp1" draw:master-page-name="Default">
   <draw:frame svg:x="2cm" svg:y="8cm" svg:width="24cm" svg:height="4cm"><draw:text-box><text:p>First slide</text:p></draw:text-box></draw:frame>
  </draw:page>
  <draw:page draw:name="two" draw:style-name="dp2" draw:master-page-name="Default">
   <draw:frame svg:x="2cm" svg:y="8cm" svg:width="24cm" svg:height="4cm"><draw:text-box><text:p>Second slide</text:p></draw:text-box></draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
)";

// The program's environment in a test folder: its own home, data, settings and temporary folders.
ToolEnvironment ProgramEnvironment(const test::XvfbServer& server, const TempDir& temp) {
    return {{"DISPLAY", server.display()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"XDG_DATA_HOME", temp.str("data")},
            {"XDG_CONFIG_HOME", temp.str("config")},
            {"LANGUAGE", "en"},
            {"HOME", temp.str()},
            {"TMPDIR", temp.str("tmp")}};
}

// talk.pptx in the folder, made by LibreOffice from the flat presentation.
void MakePresentation(const TempDir& temp, const ToolEnvironment& environment) {
    WriteFile(temp.path() / "talk.fodp", kFlatPresentation);
    std::filesystem::create_directories(temp.path() / "tmp");
    const std::string convert = RunConsoleTool(
        std::string(kShellPrefix) + "soffice --headless --norestore -env:UserInstallation=file://" +
            ShellQuote(temp.str("profile")) + " --convert-to pptx --outdir " + ShellQuote(temp.str()) + " " +
            ShellQuote(temp.str("talk.fodp")) + " 2>&1",
        120000, environment);
    ASSERT_TRUE(std::filesystem::exists(temp.path() / "talk.pptx")) << convert;
}

// Batch mode needs no display: the program runs without any.
std::string Slidora(const TempDir& temp, const std::string& arguments) {
    return "cd " + ShellQuote(temp.str()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
           ShellQuote(SLIDORA_PROGRAM) + " " + arguments;
}

TEST(EndToEnd, OutputsThatWouldOverwriteAreRefusedBeforeAnythingRuns) {
    test::XvfbServer server(1024, 768, 24);
    TempDir temp;
    const ToolEnvironment environment = ProgramEnvironment(server, temp);
    MakePresentation(temp, environment);
    const std::string original = ReadFile(temp.path() / "talk.pptx");
    std::filesystem::create_symlink("talk.pptx", temp.path() / "link.iso");
    WriteFile(temp.path() / "old.iso", "last week's image");
    std::filesystem::create_directory(temp.path() / "folder.iso");
    struct Case {
        const char* iso;
        const char* said;
    } cases[] = {
        {"talk.pptx", "is the presentation itself"},
        {"link.iso", "is the presentation itself"},
        {"old.iso", "exists; give --overwrite to replace it"},
        {"folder.iso", "is a folder"},
    };
    for (const auto& c : cases) {
        const std::string out =
            RunConsoleTool(std::string(kShellPrefix) + Slidora(temp, "--convert talk.pptx --iso ") + c.iso +
                               " 2>/dev/null; echo \"exit=$?\"",
                           60000, environment);
        EXPECT_NE(out.find("exit=1"), std::string::npos) << c.iso << "\n" << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.iso << "\n" << out;
        EXPECT_EQ(out.find("== Recording"), std::string::npos) << c.iso << "\n" << out;
    }
    EXPECT_TRUE(ReadFile(temp.path() / "talk.pptx") == original);
    EXPECT_EQ(ReadFile(temp.path() / "old.iso"), "last week's image");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "data/quillmark/slidora"));
}

TEST(EndToEnd, AWorkFolderWithoutRoomIsRefusedBeforeRecordingWithTheFigures) {
    test::XvfbServer server(1024, 768, 24);
    TempDir temp;
    const ToolEnvironment environment = ProgramEnvironment(server, temp);
    MakePresentation(temp, environment);
    std::filesystem::create_directories(temp.path() / "data");
    if (mount("tmpfs", temp.str("data").c_str(), "tmpfs", 0, "size=6m") != 0)
        GTEST_SKIP() << "no 6 MB file system can be mounted here";
    const std::string out = RunConsoleTool(
        std::string(kShellPrefix) + Slidora(temp, "--convert talk.pptx 2>/dev/null; echo \"exit=$?\""),
        180000, environment);
    umount2(temp.str("data").c_str(), MNT_DETACH);
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    EXPECT_NE(out.find("Not enough room in " + temp.str("data/quillmark/slidora") + ": the job needs about "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" MB are free."), std::string::npos) << out;
    EXPECT_EQ(out.find("Converting segment"), std::string::npos) << out;
}

// A disc image's folder that is missing or read-only is refused before anything runs; one without room
// for the image is refused once the plan's length is known, before the show starts. Nothing is written.
TEST(EndToEnd, ADiscImageWithoutAWritableFolderOrRoomIsRefusedBeforeRecording) {
    test::XvfbServer server(1024, 768, 24);
    TempDir temp;
    const ToolEnvironment environment = ProgramEnvironment(server, temp);
    MakePresentation(temp, environment);
    for (const char* folder : {"small", "readonly"})
        std::filesystem::create_directories(temp.path() / folder);
    if (mount("tmpfs", temp.str("small").c_str(), "tmpfs", 0, "size=6m") != 0 ||
        mount("tmpfs", temp.str("readonly").c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0) {
        umount2(temp.str("small").c_str(), MNT_DETACH);
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    struct Case {
        const char* iso;
        std::string said;
        const char* notPrinted;  // what the refusal comes before
    } cases[] = {
        {"missing/talk.iso",
         "Error: The folder " + temp.str("missing") +
             " of the disc image cannot be written: No such file or directory.",
         "== Recording"},
        {"readonly/talk.iso",
         "Error: The folder " + temp.str("readonly") +
             " of the disc image cannot be written: Read-only file system.",
         "== Recording"},
        {"small/talk.iso",
         "Not enough room for the disc image " + temp.str("small/talk.iso") + ": the job needs about ",
         "Converting segment"},
    };
    for (const auto& c : cases) {
        const std::string out =
            RunConsoleTool(std::string(kShellPrefix) + Slidora(temp, "--convert talk.pptx --iso ") + c.iso +
                               " 2>/dev/null; echo \"exit=$?\"",
                           180000, environment);
        EXPECT_NE(out.find("exit=1"), std::string::npos) << c.iso << "\n" << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.iso << "\n" << out;
        EXPECT_EQ(out.find(c.notPrinted), std::string::npos) << c.iso << "\n" << out;
    }
    const bool smallEmpty = std::filesystem::is_empty(temp.path() / "small");
    umount2(temp.str("small").c_str(), MNT_DETACH);
    umount2(temp.str("readonly").c_str(), MNT_DETACH);
    EXPECT_TRUE(smallEmpty);
}

// The first file the job cannot write ends it with one message naming the file and the reason, and the
// job fails: a work folder's avi/ made a file while the first segment is recorded (the second one
// cannot be written), or its mpg/ a full disk (the first conversion cannot be written).
TEST(EndToEnd, TheFirstFailedWriteEndsTheJobWithTheFileAndTheReason) {
    test::XvfbServer server(1024, 768, 24);
    TempDir temp;
    const ToolEnvironment environment = ProgramEnvironment(server, temp);
    MakePresentation(temp, environment);
    const std::string root = temp.str("data/quillmark/slidora");
    struct Case {
        const char* what;
        const char* sabotage;  // run in the work folder once the first segment is recorded
        std::string said;
        const char* neverReached;
    };
    const Case cases[] = {
        {"avi/ made a file", "rm -rf avi && echo x > avi",
         "Message: Cannot write " + root + "/avi/2.avi: Not a directory.", "== Converting segment 1"},
        {"mpg/ on a full disk", "mount -t tmpfs -o size=200k tmpfs mpg",
         "Error: Cannot write " + root + "/mpg/1.mpg: No space left on device.", "== Converting segment 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = RunConsoleTool(
            std::string(kShellPrefix) + Slidora(temp, "--convert talk.pptx 2>/dev/null & pid=$!; ") +
                "i=0; while [ $i -lt 900 ] && [ ! -e " + ShellQuote(root + "/avi/1.avi") +
                " ]; do sleep 0.1; i=$((i+1)); done; cd " + ShellQuote(root) + " && " + c.sabotage +
                " && echo sabotaged; wait $pid; echo \"exit=$?\"",
            180000, environment);
        umount2((root + "/mpg").c_str(), MNT_DETACH);
        ASSERT_NE(out.find("sabotaged"), std::string::npos) << out;
        EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(out.find("annot write"), out.rfind("annot write")) << "said more than once\n" << out;
        for (const char* after : {c.neverReached, "== Authoring the DVD", "DVD creation failed", "err1"})
            EXPECT_EQ(out.find(after), std::string::npos) << after << "\n" << out;
    }
}

// A job ended by SIGTERM while it records leaves no office, profile or temporary file behind; the next
// job then runs whole, and a second job started on the same work folder meanwhile is refused at once.
TEST(EndToEnd, BatchRunMakesTheDvdTreeAndTheImage) {
    test::XvfbServer server(1024, 768, 24);
    TempDir temp;
    const ToolEnvironment environment = ProgramEnvironment(server, temp);
    MakePresentation(temp, environment);
    const std::string tmp = ShellQuote(temp.str("tmp"));

    const std::string interrupted = RunConsoleTool(
        std::string(kShellPrefix) + Slidora(temp, "--convert talk.pptx >/dev/null 2>&1 & pid=$!; ") +
            "i=0; while [ $i -lt 900 ] && [ -z \"$(find " + tmp +
            " -name '*_capture*' 2>/dev/null)\" ]; do sleep 0.1; i=$((i+1)); done; "
            "[ $i -lt 900 ] && echo recording; kill -TERM $pid; wait $pid; echo \"exit=$?\"; sleep 10; "
            "pgrep -f '[U]serInstallation=file://" +
            temp.str("tmp") + "' >/dev/null && echo 'office left'; ls -A " + tmp +
            "; ls /tmp | grep \"^OSL_PIPE_.*_slidora_${pid}_\"; true",
        180000, environment);
    EXPECT_EQ(interrupted, "recording\r\nexit=143\r\n");

    const std::string out = RunConsoleTool(
        std::string(kShellPrefix) +
            Slidora(temp,
                    "--convert talk.pptx --mode PAL --aspect 16:9 --iso out.iso 2>/dev/null & pid=$!; ") +
            "sleep 3; " + Slidora(temp, "--convert talk.pptx 2>/dev/null | grep -v Recording; ") +
            "echo \"second=$?\"; wait $pid; echo \"exit=$?\"",
        240000, environment);
    ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
    EXPECT_NE(out.find("The work folder " + temp.str("data/quillmark/slidora") + " is in use by another job"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("second=0"), std::string::npos) << out;  // grep found the refusal
    for (const std::string& printed : std::vector<std::string>{
             "== Converting segment 2 of 2", "log| INFO: Scanning ",
             "Question: SLIDORA will start to burn DVD.", "== Disc image written: " + temp.str("out.iso"),
             "log| Video bit rate 6.0 Mbit/s", "== Work folder: ", "== Peak memory: "}) {
        EXPECT_NE(out.find(printed), std::string::npos) << printed << "\n" << out;
    }

    const std::string root = temp.str("data/quillmark/slidora");
    for (const char* segment : {"/mpg/1.mpg", "/mpg/2.mpg"}) {
        EXPECT_GT(std::filesystem::file_size(root + segment), 10000u) << segment;
    }
    // The title set's video attributes carry the chosen standard and aspect: PAL (1) and 16:9 (3).
    const std::string ifo = ReadFile(root + "/dvd/VIDEO_TS/VTS_01_0.IFO");
    ASSERT_GT(ifo.size(), 0x200u);
    const auto attributes = static_cast<unsigned char>(ifo[0x200]);
    EXPECT_EQ((attributes >> 4) & 3, 1) << "TV standard";
    EXPECT_EQ((attributes >> 2) & 3, 3) << "aspect";
    // The image is an ISO 9660 volume.
    const std::string iso = ReadFile(temp.path() / "out.iso");
    ASSERT_GT(iso.size(), 0x8006u);
    EXPECT_EQ(iso.substr(0x8001, 5), "CD001");
}

}  // namespace
}  // namespace slidora

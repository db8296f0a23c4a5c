// The Debian package as a user gets it: unpacked into a temporary root (no installation into the
// system), its layout, libraries, desktop files and manual page checked, and its program run there.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell_command.h"
#include "temp_folder.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::RunShellCommand;
using test::ShellQuote;

// Returns the first .deb the listing yields, in no set order, or an empty string when there is
// none.
std::string Deb() {
    for (const auto& entry : fs::directory_iterator(SLIDORA_DEB_DIR)) {
        if (entry.path().extension() == ".deb") {
            return entry.path().string();
        }
    }
    return {};
}

class InstalledPackage : public ::testing::Test {
  protected:
    // Runs once for the whole suite: the package is unpacked into root inside one shared temporary
    // folder that every test reads and TearDownTestSuite deletes.
    static void SetUpTestSuite() {
        folder_ = new test::TempFolder("slidora-package");
        const std::string deb = Deb();
        // A failed assertion here stops this setup, so later tests find no unpacked tree.
        ASSERT_FALSE(deb.empty()) << "no package in " SLIDORA_DEB_DIR;
        const auto unpacked =
            RunShellCommand("dpkg-deb -x " + ShellQuote(deb) + " " + ShellQuote(Root()), 60);
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // All paths in the tests hang off this folder; the package's own absolute paths are joined
    // onto it.
    static std::string Root() { return folder_->file("root"); }
    static std::string Program() { return Root() + "/usr/bin/slidora"; }

    // Runs a shell command in an empty environment (no display, no session) from a scratch folder.
    static test::ShellResult Run(const std::string& command, int timeoutSeconds = 60,
                                 const std::string& environment = "") {
        // env -i drops the inherited environment, leaving only PATH, HOME inside the scratch
        // folder, LANG and whatever `environment` adds; 2>&1 folds error messages into output so
        // checks see them.
        return RunShellCommand("cd " + ShellQuote(folder_->path()) +
                                   " && env -i PATH=/usr/bin:/bin HOME=" + ShellQuote(folder_->file("home")) +
                                   " LANG=C.UTF-8 " + environment + " sh -c " + ShellQuote(command) + " 2>&1",
                               timeoutSeconds);
    }

    static test::TempFolder* folder_;
};

test::TempFolder* InstalledPackage::folder_ = nullptr;

TEST_F(InstalledPackage, LaysTheProgramItsLibrariesAndDataUnderOnePrefix) {
    // Paths are relative, with no leading slash, and are joined to Root() with "/" at each check.
    const std::string program = "usr/lib/slidora/";
    const std::vector<std::string> files = {
        program + "slidora",
        program + "libframecap.so",
        program + "libtvc.so",
        program + "slidora_uno.so",
        program + "ini.bmp",
        program + "nosound.mp3",
        program + "temp/background.bmp",
        program + "temp/backgroundp.bmp",
        program + "translations/slidora_fr.qm",
        program + "translations/slidora_sp.qm",
        program + "translations/slidora_de.qm",
        program + "examples/demo.pptx",
        program + "help/slidora.html",
        program + "help/slidora_fr.html",
        program + "help/slidora_sp.html",
        program + "help/slidora_de.html",
        "usr/include/slidora/framecap.h",
        "usr/include/slidora/tvc.h",
        "usr/share/applications/com.quillmark.Slidora.desktop",
        "usr/share/metainfo/com.quillmark.Slidora.metainfo.xml",
        "usr/share/icons/hicolor/scalable/apps/slidora.svg",
        "usr/share/icons/hicolor/48x48/apps/slidora.png",
        "usr/share/man/man1/slidora.1.gz",
        "usr/share/doc/slidora/copyright",
        "usr/share/doc/slidora/changelog.Debian.gz",
    };
    // is_regular_file follows links, so an entry may also be a link that ends at a regular file.
    for (const auto& file : files) {
        EXPECT_TRUE(fs::is_regular_file(Root() + "/" + file)) << file;
    }
    // The command is a relative link, so the program folder found through /proc/self/exe is the one
    // holding the data, wherever the tree lies.
    ASSERT_TRUE(fs::is_symlink(Program()));
    EXPECT_TRUE(fs::read_symlink(Program()).is_relative()) << fs::read_symlink(Program());
    // canonical resolves every link, so both sides name the same real file only if the command
    // leads to the program under usr/lib/slidora.
    EXPECT_EQ(fs::canonical(Program()), fs::canonical(Root() + "/" + program + "slidora"));

    // Every binary finds every library it links: its own beside it, the rest on the system.
    const auto linked =
        Run("for f in " + ShellQuote(Root() + "/" + program) + "*.so " +
            ShellQuote(Root() + "/" + program + "slidora") + "; do echo \"== $f\"; ldd \"$f\"; done");
    // ldd prints "not found" for each library it cannot resolve, so one text search covers every
    // binary in the loop.
    EXPECT_EQ(linked.exitCode, 0) << linked.output;
    EXPECT_EQ(linked.output.find("not found"), std::string::npos) << linked.output;
    // The program's own libframecap.so must resolve to the copy inside the unpacked tree, not one
    // elsewhere on the system.
    EXPECT_NE(linked.output.find(Root() + "/" + program + "libframecap.so"), std::string::npos)
        << linked.output;
    // Nothing installed points back into the tree it was built from.
    const auto leaks = Run("grep -rlF -e " + ShellQuote(SLIDORA_SOURCE_DIR) + " -e " +
                           ShellQuote(SLIDORA_BINARY_DIR) + " " + ShellQuote(Root()));
    // grep -l prints each file holding either build path, and -F makes them literal strings; any
    // output, including an error folded in by 2>&1, fails.
    EXPECT_EQ(leaks.output, "");
}

TEST_F(InstalledPackage, IconsAreDrawnInEverySize) {
    // file -b describes a PNG as "PNG image data, W x H, ...", so each folder name is tied to the
    // real pixel size.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string px = std::to_string(size);
        const std::string png = Root() + "/usr/share/icons/hicolor/" + px + "x" + px + "/apps/slidora.png";
        const auto kind = Run("file -b " + ShellQuote(png));
        EXPECT_NE(kind.output.find("PNG image data, " + px + " x " + px), std::string::npos) << kind.output;
    }
    std::ifstream svg(Root() + "/usr/share/icons/hicolor/scalable/apps/slidora.svg");
    const std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
    // The file must open with a root element in the SVG namespace and close it.
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
}

TEST_F(InstalledPackage, DesktopEntryMetainfoAndManualPagePassTheirCheckers) {
    const std::string share = ShellQuote(Root() + "/usr/share");
    struct Case {
        const char* what;
        std::string command;
    } cases[] = {
        {"desktop entry", "desktop-file-validate " + share + "/applications/com.quillmark.Slidora.desktop"},
        {"metainfo",
         "appstreamcli validate --no-net " + share + "/metainfo/com.quillmark.Slidora.metainfo.xml"},
        // man prints groff's warnings on standard error; the page itself goes nowhere.
        {"manual page", "MANWIDTH=80 man --warnings -l " + share + "/man/man1/slidora.1.gz 2>&1 >/dev/null"},
    };
    // Each checker must exit 0 and print nothing containing "rror" or "arning", which catches
    // Error and error, Warning and warning alike; for man, 2>&1 >/dev/null points standard error
    // at the capture before standard output is discarded.
    for (const auto& c : cases) {
        const auto checked = Run(c.command);
        EXPECT_EQ(checked.exitCode, 0) << c.what << "\n" << checked.output;
        EXPECT_EQ(checked.output.find("rror"), std::string::npos) << c.what << "\n" << checked.output;
        EXPECT_EQ(checked.output.find("arning"), std::string::npos) << c.what << "\n" << checked.output;
    }
    // The entry opens presentations: the three kinds the program reads.
    std::ifstream desktop(Root() + "/usr/share/applications/com.quillmark.Slidora.desktop");
    const std::string entry((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
    // Each string is searched as a substring; the trailing ';' requires the MIME type to end a
    // list item there.
    for (const char* wanted :
         {"Exec=slidora %f", "application/vnd.ms-powerpoint;",
          "application/vnd.openxmlformats-officedocument.presentationml.presentation;",
          "application/vnd.oasis.opendocument.presentation;", "Categories=AudioVideo;Video;DiscBurning;"}) {
        EXPECT_NE(entry.find(wanted), std::string::npos) << wanted;
    }
}

TEST_F(InstalledPackage, LibrariesBuildAProgramThroughTheirPkgConfigFiles) {
    const std::string source = folder_->file("uses_libraries.c");
    // The program prints 1 when the capture state starts idle, then the time string for 3725 s,
    // which is 1 h 2 min 5 s, hence "1 1:02:05".
    std::ofstream(source) << "#include <stdio.h>\n#include <framecap.h>\n#include <tvc.h>\n"
                             "int main(void) {\n"
                             "    char time[16];\n"
                             "    TvcMakeTimeStr(3725.0, time);\n"
                             "    printf(\"%d %s\\n\", GrabGetCaptureState(NULL) == GRAB_STATE_IDLE, time);\n"
                             "    return 0;\n"
                             "}\n";
    // The .pc files find their prefix from where they lie, so the unpacked root works as installed.
    const auto built =
        Run("cc " + ShellQuote(source) + " -o uses_libraries $(PKG_CONFIG_LIBDIR=" + ShellQuote(Root()) +
            "/usr/lib/$(gcc -print-multiarch)/pkgconfig" +
            " pkg-config --cflags --libs framecap tvc) && ./uses_libraries");
    // PKG_CONFIG_LIBDIR replaces pkg-config's search path, so only the unpacked .pc files under
    // the multiarch folder gcc names are found; Run's cd puts ./uses_libraries in the scratch
    // folder.
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(built.output, "1 1:02:05\n");
}

TEST_F(InstalledPackage, ProgramAnswersWithoutADisplay) {
    // With env -i there is no DISPLAY, so these options must work with no display server at all.
    const auto version = Run(ShellQuote(Program()) + " --version");
    EXPECT_EQ(version.exitCode, 0) << version.output;
    // The output must match exactly, and since 2>&1 merges the streams, nothing may be printed on
    // standard error either.
    EXPECT_EQ(version.output, "slidora " SLIDORA_VERSION "\n");
    const auto help = Run(ShellQuote(Program()) + " --help");
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find("Usage: slidora"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("Exit status:"), std::string::npos) << help.output;
}

TEST_F(InstalledPackage, ManualPageDescribesEveryOptionHelpNames) {
    const auto help = Run(ShellQuote(Program()) + " --help");
    ASSERT_EQ(help.exitCode, 0) << help.output;
    const auto page = Run("MANWIDTH=200 man -l " + ShellQuote(Root() + "/usr/share/man/man1/slidora.1.gz"));
    ASSERT_EQ(page.exitCode, 0) << page.output;
    std::vector<std::string> options;
    // Each "--" starts an option that runs over letters, digits and '-', so "--mode PAL" yields
    // "--mode"; the search resumes at the option's end, so a name is not found again inside
    // itself.
    for (std::size_t at = help.output.find("--"); at != std::string::npos; at = help.output.find("--", at)) {
        std::size_t end = at + 2;
        while (end < help.output.size() &&
               (std::isalnum(static_cast<unsigned char>(help.output[end])) || help.output[end] == '-')) {
            ++end;
        }
        options.push_back(help.output.substr(at, end - at));
        at = end;
    }
    // Requiring at least six keeps the test from passing on help text that yields almost no
    // options.
    EXPECT_GE(options.size(), 6u) << help.output;
    // The page is rendered 200 columns wide so long lines keep option names from being split
    // across lines.
    for (const auto& option : options) {
        EXPECT_NE(page.output.find(option), std::string::npos) << option << " is not in the manual page";
    }
}

TEST_F(InstalledPackage, ProgramConvertsItsDemoToADvdFolderAndAnImage) {
    // The demo draws on a 1024x768, 24-bit Xvfb server, the only display the run gets through
    // DISPLAY.
    test::XvfbServer server(1024, 768, 24);
    const std::string data = folder_->file("data");
    // XDG_DATA_HOME and XDG_CONFIG_HOME point into the scratch folder, so the DVD folder lands
    // under data and nothing reaches a real home; the conversion gets 300 seconds.
    const auto demo = Run(ShellQuote(Program()) + " --demo --mode PAL", 300,
                          "DISPLAY=" + server.display() + " XDG_DATA_HOME=" + ShellQuote(data) +
                              " XDG_CONFIG_HOME=" + ShellQuote(folder_->file("config")));
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    // The image is expected in the scratch folder that Run starts the program from.
    const std::string iso = folder_->file("slidora-demo.iso");
    for (const std::string& printed :
         {std::string("== Recording ") + Root() + "/usr/lib/slidora/examples/demo.pptx",
          std::string("== Converting segment 3 of 3"), "== Disc image written: " + iso,
          std::string("progress: step=converting segment=3/3 percent=100 "),
          std::string("progress: step=image segment=0/0 percent=100 total=100")}) {
        EXPECT_NE(demo.output.find(printed), std::string::npos) << printed << "\n" << demo.output;
    }
    EXPECT_TRUE(fs::is_regular_file(data + "/quillmark/slidora/dvd/VIDEO_TS/VIDEO_TS.IFO"));
    std::ifstream image(iso, std::ios::binary);
    // An ISO 9660 image has its first volume descriptor at sector 16, byte 0x8000 with 2048-byte
    // sectors, and bytes 1 to 5 of it read "CD001"; 0x8006 bytes cover them.
    std::string volume(0x8006, '\0');
    image.read(volume.data(), static_cast<std::streamsize>(volume.size()));
    EXPECT_EQ(volume.substr(0x8001, 5), "CD001");
}

}  // namespace
}  // namespace slidora

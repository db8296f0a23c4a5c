/*
 * Decides what one start of the program does, checking in turn for help, version, a single file to
 * open, --demo and a batch call. The demo path rewrites the arguments into a batch call on the
 * example presentation and leaves the checks to ParseBatchArguments, so both kinds of call share
 * one set of rules and errors. The help and version texts and the display check sit alongside.
 */
#include "command_line.h"

#include <algorithm>
#include <stdexcept>

namespace slidora {

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& programFolder) {
    CommandLine line;
    // Matches whole arguments anywhere, even in a value position, so "--convert --help" gives the
    // help.
    auto given = [&](const char* name) { return std::find(args.begin(), args.end(), name) != args.end(); };
    // Asking for help or the version is answered whatever else the line holds.
    if (given("--help") || given("-h")) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (given("--version")) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    // "Open with": one file and nothing else opens the window with it filled in.
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-') {
        line.presentation = args[0];
        return line;
    }
    if (given("--demo")) {
        // The folder is joined without a separator, so it needs the trailing '/' that
        // ProgramFolderOf gives; an empty folder leaves the path relative to the working
        // directory.
        std::vector<std::string> batch{"--convert", programFolder + kDemoPresentation};
        for (const std::string& arg : args) {
            if (arg == "--convert") {
                throw std::invalid_argument("--demo converts the example; it takes no --convert");
            }
            if (arg != "--demo") {
                batch.push_back(arg);
            }
        }
        // "slidora --demo" becomes "--convert <folder>examples/demo.pptx --iso slidora-demo.iso".
        // The default image name is relative, and RunBatch resolves it against the working
        // directory.
        if (!given("--iso")) {
            batch.insert(batch.end(), {"--iso", kDemoImage});
        }
        line.batch = ParseBatchArguments(batch);
        line.action = CommandLine::Action::Batch;
        line.demo = true;
        return line;
    }
    // No arguments give nullopt, which keeps the Window action.
    line.batch = ParseBatchArguments(args);
    if (line.batch) {
        line.action = CommandLine::Action::Batch;
    }
    return line;
}

std::string HelpText() {
    return std::string(kBatchUsage) +
           "\n"
           "Other calls:\n"
           "  slidora PRESENTATION   open the main window with the presentation filled in\n"
           "  slidora --demo [--iso FILE]\n"
           "                         convert the example presentation that comes with Slidora to a\n"
           "                         DVD folder and an image (default FILE: slidora-demo.iso)\n"
           "  slidora --help         print this text\n"
           "  slidora --version      print the version\n"
           "\n"
           "Batch runs print, besides their messages, progress lines a script can read:\n"
           "  progress: step=recording|converting|authoring|image segment=K/N percent=P total=T\n"
           "\n"
           "Exit status:\n"
           "  0  success (the DVD tree, and the image when asked, were made)\n"
           "  1  the job was refused or failed; the reason is printed\n"
           "  2  the command line was not understood\n"
           "  3  no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n";
}

std::string VersionText() {
    // SLIDORA_VERSION must expand to a string literal, which is joined to the text at compile
    // time.
    return "slidora " SLIDORA_VERSION "\n";
}

bool DisplayAvailable(const std::function<const char*(const char*)>& env) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = env(name);
        // A variable that is set but empty counts as unset.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace slidora

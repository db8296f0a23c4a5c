#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert_job.h"
#include "sound_choice.h"

namespace slidora {

class SettingsStore;
class Translations;

// slidora --convert PRESENTATION [--mode NTSC|PAL] [--aspect 4:3|16:9] [--disc dvd5|dvd9]
//        [--iso FILE [--overwrite]] [--work-dir DIR] [--on-screen] [--sound show|microphone|none]
struct BatchOptions {
    std::string presentation;
    std::string mode = "NTSC";
    std::string aspect = "4:3";
    std::string isoFile;               // empty: the burn question is answered with Cancel
    bool overwrite = false;            // an existing isoFile may be replaced
    std::string workDir;               // empty: the user's data folder holds the work tree
    std::string disc = "dvd5";         // the disc the DVD must fit
    bool onScreen = false;             // --on-screen: the show runs on the user's X display, not off screen
    std::optional<SoundChoice> sound;  // none given: the saved setting
};

extern const char* const kBatchUsage;

// Reads the arguments after the program name. No arguments: nullopt (the window alone).
// Throws std::invalid_argument naming the fault for anything else that is not a valid batch call.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& args);

using DvdImageWriter =
    std::function<bool(const std::string& dvdFolder, const std::string& isoFile, std::string& error,
                       const std::function<void(const std::string&)>& progress)>;

// What a batch job runs with: the parts the main window is built with.
struct BatchParts {
    JobSettings& settings;
    const SettingsStore& store;
    Translations& translations;
    JobStages stages;
    JobEnvironment environment;
};

// Starts from the saved settings as the main window does (the flags override them for this run and are
// never saved), runs the Convert job in a BatchWindow with messages, status lines and the authoring log
// printed to `out`, and writes the image when asked. Returns the exit code: 0 when the DVD tree (and the
// image) was made and no message or error was shown, 1 otherwise.
int RunBatch(BatchParts parts, const BatchOptions& options, const DvdImageWriter& writeImage, std::FILE* out);

}  // namespace slidora

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch.h"

namespace slidora {

// Exit statuses of the program, listed in --help and the manual page.
inline constexpr int kExitOk = 0;
inline constexpr int kExitJobFailed = 1;  // the job was refused or failed; the reason was printed
inline constexpr int kExitBadUsage = 2;   // the command line was not understood
inline constexpr int kExitNoDisplay = 3;  // no display to open the window on

// What one start of the program does, read from the arguments before any window system is touched,
// so that --help, --version and a wrong call answer on a machine without a display.
struct CommandLine {
    enum class Action { Window, Help, Version, Batch };
    Action action = Action::Window;
    std::string presentation;           // Window: the file that fills the presentation field
    std::optional<BatchOptions> batch;  // Batch
    bool demo = false;                  // Batch on the example presentation
};

// The example presentation below the program folder, and the image --demo writes when no --iso is given.
inline constexpr const char* kDemoPresentation = "examples/demo.pptx";
inline constexpr const char* kDemoImage = "slidora-demo.iso";

// Throws std::invalid_argument naming the fault when the arguments are no valid call. --demo is a batch
// call on the example presentation found in programFolder.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& programFolder = {});

std::string HelpText();
std::string VersionText();

// Whether the GUI toolkit can reach a display: a platform chosen explicitly, an X display or a
// Wayland session. `env` reads one environment variable (null when unset).
bool DisplayAvailable(const std::function<const char*(const char*)>& env);

}  // namespace slidora

#pragma once

#include <string>

namespace slidora {

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share (no trailing '/').
// Throws std::runtime_error("Could not determine Program Dtata path") when neither is known.
std::string GetAppDataFolder();

// The folder of the given program file, with a trailing '/'.
std::string ProgramFolderOf(const std::string& programFile);

// The running executable's full path (empty when the system cannot tell).
std::string ProgramFile();

// The kernel's name ("Linux"): the system information the shell reads.
std::string OsPlatform();

// True when the platform name contains "NT" (upper-cased); the command interpreter is the same either way.
bool IsNtPlatformName(const std::string& platform);

}  // namespace slidora

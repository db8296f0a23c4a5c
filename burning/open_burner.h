#pragma once

#include <functional>
#include <string>

#include "burn_engine.h"

namespace slidora {

// Reads one value of the program's settings file ("" when absent).
using SettingReader = std::function<std::string(const std::string& name)>;

// The writers the settings leave in: "BurnerImageWriter" and "BurnerScanDrives" set to 0, false or no
// leave the image writer or the drives out. Both are in when absent.
BurnEngineOptions BurnerOptions(const SettingReader& readSetting);

// The burner dialog Tnumediaform on the DVD folder, modal, with the writers the options list.
void OpenBurner(const std::string& dvdFolder, const BurnEngineOptions& options);

// Batch mode --iso: writes the DVD folder to an ISO image through the same engine; returns false and
// fills error on failure. progress receives status lines.
bool WriteDvdImage(const std::string& dvdFolder, const std::string& isoFile, std::string& error,
                   const std::function<void(const std::string&)>& progress);

}  // namespace slidora

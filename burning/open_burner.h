#pragma once

#include <functional>
#include <string>

#include "job_context.h"

namespace slidora {

// The burner dialog Tnumediaform on the DVD folder, modal.
void OpenBurner(const std::string& dvdFolder, JobContext& ctx);

// Batch mode --iso: writes the DVD folder to an ISO image through the same engine; returns false and
// fills error on failure. progress receives status lines.
bool WriteDvdImage(const std::string& dvdFolder, const std::string& isoFile, std::string& error,
                   const std::function<void(const std::string&)>& progress);

}  // namespace slidora

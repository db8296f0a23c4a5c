#pragma once

#include <string>

#include "job_settings.h"
#include "work_tree.h"

namespace slidora {

class AuthoringLog;

// An output root is refused when it holds a comma or two or more apostrophes.
bool IsValidOutputRoot(const std::string& text);

// The drop-downs, compared exactly: "NTSC" gives NTSC 720x480, anything else PAL 720x576;
// "4:3" gives aspect code 2, anything else 3.
void ApplyModeAndAspect(JobSettings& settings, const std::string& mode, const std::string& aspect);

// The job's verdict: the authoring tool's mark of a finished run in the log's last six display lines,
// and the authored tree's video manager on disk (the mark alone also follows some failed runs).
bool JobSucceeded(const AuthoringLog& log, const WorkTree& tree);

}  // namespace slidora

#include "job_rules.h"

#include <algorithm>
#include <filesystem>

#include "authoring_log.h"

namespace slidora {

bool IsValidOutputRoot(const std::string& text) {
    return text.find(',') == std::string::npos && std::count(text.begin(), text.end(), '\'') < 2;
}

void ApplyModeAndAspect(JobSettings& settings, const std::string& mode, const std::string& aspect) {
    if (mode == "NTSC") {
        settings.TvStandard = "NTSC";
        settings.FrameWidth = 720;
        settings.FrameHeight = 480;
    } else {
        settings.TvStandard = "PAL";
        settings.FrameWidth = 720;
        settings.FrameHeight = 576;
    }
    settings.AspectCode = aspect == "4:3" ? 2 : 3;
}

bool JobSucceeded(const AuthoringLog& log, const std::string& workDir) {
    std::error_code error;
    return log.hasSuccessMarker() &&
           std::filesystem::is_regular_file(workDir + "dvd/VIDEO_TS/VIDEO_TS.IFO", error);
}

}  // namespace slidora

/*
 * Applies three small rules for the Convert job: it validates the output-root text, maps the mode
 * and aspect texts to video settings, and decides success from both the log and the authored tree.
 */
#include "job_rules.h"

#include <algorithm>
#include <filesystem>

#include "authoring_log.h"

namespace slidora {

bool IsValidOutputRoot(const std::string& text) {
    // For example, "a'b" passes with one apostrophe, while "a'b'c" and "a,b" are refused.
    return text.find(',') == std::string::npos && std::count(text.begin(), text.end(), '\'') < 2;
}

void ApplyModeAndAspect(JobSettings& settings, const std::string& mode, const std::string& aspect) {
    VideoFormat& video = settings.video;
    if (mode == "NTSC") {
        video.TvStandard = "NTSC";
        video.FrameWidth = 720;
        video.FrameHeight = 480;
    } else {
        video.TvStandard = "PAL";
        video.FrameWidth = 720;
        video.FrameHeight = 576;
    }
    video.AspectCode = aspect == "4:3" ? 2 : 3;
}

bool JobSucceeded(const AuthoringLog& log, const WorkTree& tree) {
    std::error_code error;
    // With the error_code overload, an unreadable path counts as missing instead of throwing.
    return log.hasSuccessMarker() &&
           std::filesystem::is_regular_file(tree.dvd + "/VIDEO_TS/VIDEO_TS.IFO", error);
}

}  // namespace slidora

#pragma once

#include <functional>
#include <string>

#include "job_settings.h"
#include "job_view.h"
#include "stage_values.h"
#include "work_tree.h"

namespace slidora {

class FfmpegDecoder;

// Shows a message box text to the user (the caller decides how: a dialog, batch output, a test's list).
using ShowMessageFn = std::function<void(const std::string& text)>;

// Width of the pictures the slide list holds. A list entry keeps a thumbnail, not the frame: at frame
// size each entry would hold 1.4 MB, and a long show's list would grow by that per segment.
inline constexpr int kSlideListThumbnailWidth = 120;

// Fills job.slides with one entry per converted segment, each with its first-frame thumbnail (the
// frame-size file in the thumbnails folder, held in the list kSlideListThumbnailWidth wide in its
// proportions).
// When FFmpeg cannot be loaded, shows "Cannot load FFmpeg DLLs!" + ProgramFolder + "Lib", leaves the
// list untouched and returns false.
bool BuildSlideList(AuthoringJob& job, const ShowMessageFn& showMessage);

// Decodes the segment's first frame into the thumbnails folder as "<0..999>.bmp" and returns that path.
// A frame that cannot be decoded leaves a black frame-size picture; a failed save throws WriteFailure.
std::string MakeThumbnail(AuthoringJob& job, const FfmpegDecoder& decoder, const std::string& segmentPath);

}  // namespace slidora

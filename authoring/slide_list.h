#pragma once

#include <functional>
#include <string>

#include "job_context.h"

namespace slidora {

class FfmpegDecoder;

// Shows a message box text to the user (the caller decides how: a dialog, batch output, a test's list).
using ShowMessageFn = std::function<void(const std::string& text)>;

// Width of the pictures the slide list holds. A list entry keeps a thumbnail, not the frame: at frame
// size each entry would hold 1.4 MB, and a long show's list would grow by that per segment.
inline constexpr int kSlideListThumbnailWidth = 120;

// Fills ctx.ImageEnMView2 with one entry per line of ctx.ListBox2, each with its first-frame thumbnail
// (the frame-size file in temppic, held in the list kSlideListThumbnailWidth wide in its proportions).
// When FFmpeg cannot be loaded, shows "Cannot load FFmpeg DLLs!" + ProgramFolder + "Lib", leaves the
// list untouched and returns false.
bool BuildSlideList(JobContext& ctx, const ShowMessageFn& showMessage);

// Decodes the segment's first frame into WorkDir + "temppic/<0..999>.bmp" and returns that path. A frame
// that cannot be decoded leaves a black frame-size picture; a failed save is ignored.
std::string MakeThumbnail(JobContext& ctx, const FfmpegDecoder& decoder, const std::string& segmentPath);

}  // namespace slidora

#pragma once

#include <string>

#include <QImage>

#include "job_settings.h"
#include "job_view.h"
#include "stage_values.h"

namespace slidora {

// Converts the recorded segment into its DVD MPEG-2 file in the given format, showing each converted
// frame through view.showPreview and the segment's percent through setSegmentPercent, at the average
// video bit rate format.VideoBitRate when that is set. A failed conversion is reported only as a status
// line; the job goes on, except when the output file cannot be written: that throws WriteFailure. Throws
// std::logic_error when a conversion is already running (from a handler run by processEvents).
void ConvertSegment(const RecordedSegment& segment, const VideoFormat& format, JobView& view);

// Makes the menu video menuVideoFile: the top-left FrameWidth x FrameHeight part of the still shown for
// 3 seconds, with the silent "nosound.mp3" of the program folder as its sound. A null still hands the
// converter no picture. Every error the library reports shows "err1" through view.showMessage, except
// an output file that cannot be written, which throws WriteFailure.
void ConvertMenuStill(const QImage& still, const std::string& menuVideoFile, const VideoFormat& format,
                      const std::string& programFolder, JobView& view);

}  // namespace slidora

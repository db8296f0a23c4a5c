#pragma once

#include <string>

#include "job_context.h"

namespace slidora {

// Converts recorded segment i (line i of ctx.ListBox1) into its DVD MPEG-2 file (line i of ctx.ListBox2),
// showing each converted frame through ctx.view.showPreview and the segment's percent through
// setSegmentPercent, at the average video bit rate ctx.settings.VideoBitRate when that is set. A failed
// conversion is reported only as a status line; the job goes on.
// Throws std::out_of_range for a line that does not exist, std::logic_error when a conversion is
// already running (from a handler run by processEvents).
void ConvertSegment(int i, JobContext& ctx);

// Makes the menu video ctx.settings.MenuVideoFile: the top-left FrameWidth x FrameHeight part of
// ctx.ImageEnView1 shown for 3 seconds, with the silent "nosound.mp3" of the program folder as its sound.
// The picture is handed over only while ctx.settings.MenuStillPending is true, which this clears.
// Every error the library reports shows "err1" through ctx.view.showMessage.
void ConvertMenuStill(JobContext& ctx);

}  // namespace slidora

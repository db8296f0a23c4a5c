// Writing the data image through libburn, to a drive or to an image file behind a stdio drive.
#pragma once

#include <atomic>

#include "burn_device.h"
#include "write_events.h"
#include "write_options.h"

namespace slidora {

// Writes job's image to target's drive on the calling thread and reports how it goes to events. True
// when every byte of the image went through; false when it failed (reported) or abort stopped it.
// imageFile: the drive writes an image file, whose faults are the file's.
bool WriteThroughLibburn(const WriteJob& job, WriteTarget& target, bool imageFile, WriteEvents& events,
                         const std::atomic<bool>& abort);

}  // namespace slidora

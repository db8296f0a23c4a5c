// Writing the image file without libburn.
#pragma once

#include <atomic>
#include <string>

#include "burn_device.h"
#include "write_events.h"
#include "write_options.h"

namespace slidora {

// Copies genisoimage's output for job into target's open file (fileName names it in messages) on the
// calling thread, reporting to events. True when the whole image went in; false when it failed (reported)
// or abort stopped it.
bool CopyImageIntoFile(const WriteJob& job, WriteTarget& target, const std::string& fileName,
                       WriteEvents& events, const std::atomic<bool>& abort);

}  // namespace slidora

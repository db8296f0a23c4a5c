#pragma once

#include <sys/types.h>

#include "burn_library.h"

namespace slidora {

// A track source over a pipe from a tool. It reads the pipe in large pieces and hands libburn one block
// per call from memory: libburn asks for 2048 bytes at a time, and one read per block costs most of
// the write's time. Does not own fd.
BurnSourcePtr MakePipeSource(int fd, off_t size);
// Bytes handed to libburn so far.
off_t PipeSourceDelivered(burn::burn_source* source);
// True when the pipe ended before the announced size (libburn then pads the track with zeros).
bool PipeSourceFellShort(burn::burn_source* source);

}  // namespace slidora

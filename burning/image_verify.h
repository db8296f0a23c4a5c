#pragma once

#include <functional>
#include <vector>

#include "burn_events.h"
#include "iso9660_reader.h"

namespace slidora {

// Reads every item back from the image through read and compares it with its source, byte for byte.
// report(fvStatus, item, index from 1, count) follows each file; stop() is asked between pieces and ends
// the check early. Returns how many files matched, or -1 when stopped.
long VerifyImageFiles(const std::vector<DataItem>& files, const BlockReader& read,
                      const std::function<void(int, const DataItem&, long, long)>& report,
                      const std::function<bool()>& stop);

}  // namespace slidora

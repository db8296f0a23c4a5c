// How one write is made: the burner's choices, and libburn's write options built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "burn_events.h"
#include "burn_library.h"

namespace slidora {

// Write modes of DiscImage::SetWriteMode.
constexpr int kWriteModeDiscAtOnce = 248;
constexpr int kWriteModeTrackAtOnce = 2;

struct WriteOptions {
    bool autoVerify = false;
    bool mode2xa = false;  // CD only: a DVD image ignores it
    bool cacheImage = false;
    bool testWrite = false;
    bool finalize = false;
    bool bufferProtection = false;
    int writeMode = kWriteModeTrackAtOnce;
};

// What one write needs, copied at its start so the controls and the layout may change meanwhile.
struct WriteJob {
    std::vector<std::string> command;  // genisoimage, writing the image to standard output
    std::vector<DataItem> files;       // in disc order
    uint64_t imageBytes = 0;
    std::string rootDir;  // the DVD folder, for messages
    WriteOptions options;
};

// libburn's options for writing the data track to drive as options ask. Throws std::runtime_error when
// libburn cannot make them.
BurnWriteOptsPtr MakeBurnWriteOpts(burn::burn_drive* drive, const WriteOptions& options);

}  // namespace slidora

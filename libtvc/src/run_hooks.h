// What the input feeds need from the running conversion.
#pragma once

#include <string>

#include "tvc.h"

struct TvcSource;

namespace tvc {

class RunHooks {
  public:
    virtual ~RunHooks() = default;
    // A problem the caller may let pass. Returns true to go on; otherwise throws to stop the conversion.
    virtual bool problem(int code, const std::string& text) = 0;
    // Asks the caller's source callback for input `index`; fills `source` with the answer.
    virtual void askSource(TvcSourceFunc callback, int index, TvcSource& source) = 0;
    // One more input video frame was read (progress is reported and an abort is honoured here).
    virtual void videoFrameRead() = 0;
    virtual void audioSamplesRead(int64_t samples) = 0;
    // A finished input turned out to hold more frames/samples by its header than were counted while reading.
    virtual void topUpFrames(int64_t frames) = 0;
    virtual void topUpSamples(int64_t samples) = 0;
};

}  // namespace tvc

// Scales source pictures into the output frame, keeping their proportions inside the display aspect.
#pragma once

#include "av_types.h"

namespace tvc {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where a picture of display aspect `pictureAspect` goes in an outW x outH frame shown at `frameAspect`:
// full height with bars left and right, or full width with bars above and below. Even-aligned for 4:2:0.
Rect FitRect(int outW, int outH, AVRational frameAspect, AVRational pictureAspect);

class PictureFitter {
  public:
    PictureFitter(int outW, int outH, AVRational frameAspect);
    // Draws `src` (any pixel format, pixel aspect `sar`) into `out` (yuv420p, outW x outH, writable).
    void fit(const AVFrame& src, AVRational sar, AVFrame& out);

  private:
    int outW_, outH_;
    AVRational frameAspect_;
    SwsContext* sws_ = nullptr;  // cached between calls, freed by owner_
    SwsPtr owner_;
};

}  // namespace tvc

// Reading a caller's device-independent bitmap into a frame of our own.
#pragma once

#include "av_types.h"

namespace tvc {

// Copies the bitmap (TvcBitmapInfoHeader, colour table, rows); throws Error(TVC_ERR_BAD_BITMAP) when the
// header describes something we cannot read.
FramePtr CopyBitmap(const void* bitmap);

}  // namespace tvc

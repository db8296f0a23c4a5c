#pragma once

namespace slidora {

// Shows or hides the desktop's dock and panel windows (EWMH _NET_WM_WINDOW_TYPE_DOCK) on $DISPLAY, so a
// full-screen recording is not covered by them. Where there is no display or no dock, nothing happens.
void ShowTaskbar(bool visible);

}  // namespace slidora

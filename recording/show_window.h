#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slidora {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The monitors of an X display ("" means $DISPLAY) as XRandR lays them out; the whole screen where
// XRandR has none. Empty when the display cannot be opened.
std::vector<ScreenRect> Monitors(const std::string& display);

// True when a window manager runs on the display (EWMH supporting-window check).
bool WindowManagerRunning(const std::string& display);

// The office's full-screen slide show window and the monitor it covers.
struct ShowWindow {
    uint32_t window = 0;
    ScreenRect area;     // the window, in root coordinates
    ScreenRect monitor;  // what the capture records and the clicks aim at
};

// Looks for the show window the way the display is run: under a window manager, among the managed
// clients (topmost first) one of the office's (WM_CLASS) in the full-screen state; without one, a mapped
// override-redirect top-level window. Either way the window must cover a whole monitor. Nothing when it
// is not (yet) up.
std::optional<ShowWindow> FindShowWindow(const std::string& display);

}  // namespace slidora

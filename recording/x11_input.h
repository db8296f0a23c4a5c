#pragma once

namespace slidora {

// Synthesised pointer input on $DISPLAY through XTest. Each call opens its own short connection, so it
// never interferes with the toolkit's. Each throws std::runtime_error when the display cannot be opened.

// Moves the pointer to a screen point.
void MovePointer(int x, int y);

// One left click at (x, y); relativeToForeground measures from the top-left corner of the window that has
// the input focus; restoreCursor puts the pointer back where it was.
void ClickAt(int x, int y, bool restoreCursor, bool relativeToForeground);

// True when the office's full-screen show window is up: a mapped override-redirect top-level window
// that covers the whole screen. Its title is translated with the office's language, so it is not used.
bool FullScreenShowWindowExists();

}  // namespace slidora

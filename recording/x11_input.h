#pragma once

#include <string>

namespace slidora {

// Synthesised pointer input through XTest on a named X display ("" means $DISPLAY). Each call opens its
// own short connection, so it never interferes with the toolkit's. Each throws std::runtime_error when
// the display cannot be opened or is lost.

// Moves the pointer to a screen point.
void MovePointer(const std::string& display, int x, int y);

// One left click at (x, y); relativeToForeground measures from the top-left corner of the window that has
// the input focus; restoreCursor puts the pointer back where it was.
void ClickAt(const std::string& display, int x, int y, bool restoreCursor, bool relativeToForeground);

}  // namespace slidora

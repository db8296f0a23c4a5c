#pragma once

// The X11 side of grabbing, over XCB: errors come back per request instead of through process-wide
// Xlib handlers, and a lost server never exits the host. One connection per thread.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "area.h"
#include "frame.h"

namespace slidora::framecap {

struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    uint32_t serial = 0;
    std::vector<uint32_t> argb;  // premultiplied
};

class XConnection {
  public:
    // A display name as in $DISPLAY; empty means $DISPLAY itself.
    explicit XConnection(const std::string& displayName);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return c_ && !xcb_connection_has_error(c_); }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return screen_ ? screen_->root : 0; }
    const xcb_screen_t* screen() const { return screen_; }

    // The screen's pixel layout, or empty when it is none the frames support.
    std::optional<ScreenPixels> pixels() const;
    // The 256 colours of the default colormap (8-bit displays); empty when the server does not answer.
    std::optional<std::vector<GrabRgbQuad>> colours() const;
    // Bounding box of all monitors (XRandR), else the root window's size; size 0 when unmeasurable.
    Area desktopBounds() const;
    // Root-relative rectangle of a window; empty when the id is not a window.
    std::optional<Area> windowRect(xcb_window_t window) const;
    // Pointer position and the child of the root under it.
    bool queryPointer(Point& point, xcb_window_t* child = nullptr, uint16_t* buttons = nullptr) const;
    // _NET_ACTIVE_WINDOW, else the input focus; 0 when none.
    xcb_window_t activeWindow() const;
    bool cursorImage(CursorImage& image) const;
    // true when the cursor's image may have changed since the last call (the first call included);
    // reads pending events instead of asking the server.
    bool cursorMayHaveChanged();
    // 32 bytes, one bit per key code.
    bool keymap(uint8_t keys[32]) const;
    void flush() const { xcb_flush(c_); }

  private:
    xcb_connection_t* c_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    mutable xcb_atom_t activeAtom_ = 0;
    uint8_t fixesFirstEvent_ = 0;
    bool cursorWatched_ = false;
};

// Grabs rectangles of the root window, through shared memory when the server offers it.
class ImageSource {
  public:
    // Sized for rectangles up to maxWidth x maxHeight.
    ImageSource(const XConnection& x, int32_t maxWidth, int32_t maxHeight);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // Grabs rect (screen coordinates) into frame at the same place relative to origin. Parts of rect
    // outside the root window are left as they are. false when the server fails the request.
    bool grab(const Area& rect, int32_t originX, int32_t originY, ScreenPixels pixels, Frame& frame);
    // Grabs rect into the shared segment and returns its rows top-down with the frame's stride, saving
    // the copy into a frame where nobody needs the bottom-up one. Valid until the next grab. Null when
    // the rectangle cannot be had that way (no shared memory, partly off screen, pixels to convert);
    // failed is set when the server refused.
    uint8_t* grabInPlace(const Area& rect, ScreenPixels pixels, bool& failed);
    bool usesSharedMemory() const { return shmId_ >= 0; }

  private:
    const XConnection& x_;
    int shmId_ = -1;
    uint8_t* shmData_ = nullptr;
    uint32_t shmSeg_ = 0;
    size_t shmSize_ = 0;
};

// Draws and erases a rectangle in XOR on the root window, around an area.
class RectangleFlasher {
  public:
    explicit RectangleFlasher(const XConnection& x);
    ~RectangleFlasher();
    void draw(const Area& area);  // draws or, the second time, erases

  private:
    const XConnection& x_;
    uint32_t gc_ = 0;
};

}  // namespace slidora::framecap

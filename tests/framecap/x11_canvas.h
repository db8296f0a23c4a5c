#pragma once

// Draws known content on a test X server and moves its pointer, over XCB.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace slidora::test {

class X11Canvas {
  public:
    explicit X11Canvas(const std::string& display);
    ~X11Canvas();
    X11Canvas(const X11Canvas&) = delete;
    X11Canvas& operator=(const X11Canvas&) = delete;

    int depth() const { return screen_->root_depth; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return screen_->root; }

    // The server's pixel value for an 8-bit-per-channel colour (allocated on colormap displays).
    uint32_t pixel(uint8_t r, uint8_t g, uint8_t b);
    void fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
    void warpPointer(int x, int y);
    // Presses (true) or releases a key through XTest.
    void fakeKey(uint8_t keycode, bool press);
    // A mapped, override-redirect window with a solid background.
    xcb_window_t createWindow(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
    void destroyWindow(xcb_window_t window);
    // Sets the root window's cursor to a glyph of the standard cursor font (e.g. 150, the watch).
    void setRootCursor(uint16_t glyph);
    void sync();
    // Colormap displays: a writable colour cell and a way to change its colour.
    uint32_t allocWritableCell();
    void storeColour(uint32_t cell, uint8_t r, uint8_t g, uint8_t b);
    void fillPixel(int x, int y, int w, int h, uint32_t pixel);

  private:
    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    uint32_t gc_ = 0;
};

}  // namespace slidora::test

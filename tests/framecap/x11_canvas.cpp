/*
 * Draws known content on a test X server through its own XCB connection. The constructor picks the
 * screen whose number xcb_connect reports and creates one graphics context on the root window;
 * every fill reuses it by changing its foreground. Every drawing, input or window method ends with
 * sync, a round trip that returns only after the server has processed the earlier requests, so a
 * capture taken afterwards sees the change. pixel turns 8-bit RGB into the server's pixel value
 * from the root depth and falls back to allocating a colormap entry. Disconnecting in the
 * destructor lets the server drop what this connection created.
 */
#include "x11_canvas.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>

namespace slidora::test {

X11Canvas::X11Canvas(const std::string& display) {
    int screenNumber = 0;
    c_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_))
        throw std::runtime_error("cannot connect to " + display);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // The roots iterator starts at screen 0, so it steps forward screenNumber times to reach the
    // screen the display name selects.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen_ = it.data;
    gc_ = xcb_generate_id(c_);
    // Foreground starts at pixel 0. Including inferiors makes fills on the root draw over mapped
    // child windows as well.
    const uint32_t values[] = {0, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(c_, gc_, screen_->root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
}

X11Canvas::~X11Canvas() {
    xcb_disconnect(c_);
}

uint32_t X11Canvas::pixel(uint8_t r, uint8_t g, uint8_t b) {
    switch (screen_->root_depth) {
        case 24:
        case 32:
            // Red in the high byte, e.g. (255, 128, 0) gives 0xFF8000.
            return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        case 16:
            // 5-6-5 layout keeping each channel's top bits, e.g. white (255, 255, 255) gives
            // 0xFFFF.
            return uint32_t(r >> 3) << 11 | uint32_t(g >> 2) << 5 | (b >> 3);
        case 15:
            return uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | (b >> 3);
        default: {
            xcb_alloc_color_reply_t* reply =
                xcb_alloc_color_reply(c_,
                                      xcb_alloc_color(c_, screen_->default_colormap, uint16_t(r * 257),
                                                      uint16_t(g * 257), uint16_t(b * 257)),
                                      nullptr);
            if (!reply)
                throw std::runtime_error("colour allocation failed");
            const uint32_t p = reply->pixel;
            free(reply);
            return p;
        }
    }
}

void X11Canvas::fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t foreground = pixel(r, g, b);
    xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &foreground);
    // Coordinates and sizes are narrowed to 16 bits, which is what the X rectangle holds.
    const xcb_rectangle_t rect{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
    xcb_poly_fill_rectangle(c_, screen_->root, gc_, 1, &rect);
    sync();
}

void X11Canvas::fakeKey(uint8_t keycode, bool press) {
    xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    sync();
}

void X11Canvas::warpPointer(int x, int y) {
    xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    sync();
}

xcb_window_t X11Canvas::createWindow(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const xcb_window_t window = xcb_generate_id(c_);
    // Override-redirect keeps a window manager from moving or decorating the window, so it appears
    // exactly where asked, painted with the background pixel once mapped.
    const uint32_t values[] = {pixel(r, g, b), 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen_->root, int16_t(x), int16_t(y), uint16_t(w),
                      uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window);
    sync();
    return window;
}

void X11Canvas::destroyWindow(xcb_window_t window) {
    xcb_destroy_window(c_, window);
    sync();
}

void X11Canvas::setRootCursor(uint16_t glyph) {
    const uint32_t font = xcb_generate_id(c_);
    static const char kName[] = "cursor";
    xcb_open_font(c_, font, sizeof kName - 1, kName);
    const uint32_t cursor = xcb_generate_id(c_);
    // Glyphs of the cursor font come in pairs whose second glyph is the mask; the foreground is
    // black and the background white.
    xcb_create_glyph_cursor(c_, cursor, font, font, glyph, uint16_t(glyph + 1), 0, 0, 0, 0xFFFF, 0xFFFF,
                            0xFFFF);
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_CURSOR, &cursor);
    // Freeing the cursor and font right after setting them leaves the root's cursor in place,
    // since the server keeps them while they are in use.
    xcb_free_cursor(c_, cursor);
    xcb_close_font(c_, font);
    sync();
}

uint32_t X11Canvas::allocWritableCell() {
    xcb_alloc_color_cells_reply_t* reply = xcb_alloc_color_cells_reply(
        c_, xcb_alloc_color_cells(c_, 0, screen_->default_colormap, 1, 0), nullptr);
    if (!reply || xcb_alloc_color_cells_pixels_length(reply) < 1)
        throw std::runtime_error("no writable colour cell");
    const uint32_t cell = xcb_alloc_color_cells_pixels(reply)[0];
    free(reply);
    return cell;
}

void X11Canvas::storeColour(uint32_t cell, uint8_t r, uint8_t g, uint8_t b) {
    const xcb_coloritem_t item{cell,
                               uint16_t(r * 257),
                               uint16_t(g * 257),
                               uint16_t(b * 257),
                               XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE,
                               0};
    xcb_store_colors(c_, screen_->default_colormap, 1, &item);
    sync();
}

// Takes a raw pixel value, not RGB, so it can paint with a cell from allocWritableCell whose
// colour storeColour changes later.
void X11Canvas::fillPixel(int x, int y, int w, int h, uint32_t pixel) {
    xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t rect{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
    xcb_poly_fill_rectangle(c_, screen_->root, gc_, 1, &rect);
    sync();
}

void X11Canvas::sync() {
    // GetInputFocus is a cheap request with a reply; waiting for that reply means every earlier
    // request on this connection has been handled.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

}  // namespace slidora::test

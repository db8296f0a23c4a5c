/*
 * Samples colours on the X display named by $DISPLAY and keeps a dock-type window on it for as
 * long as a test holds the object. ScreenPixel opens and closes its own connection on each call.
 * NearColor and ColorText work only on the 0xRRGGBB values it returns. DockWindow keeps its one
 * connection from constructor to destructor and makes every request through it.
 */
#include "screen_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace slidora::test {

uint32_t ScreenPixel(int x, int y) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        throw std::runtime_error("no display");
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    // The mask keeps the low 24 bits of the server's pixel value. A failed XGetImage yields 0,
    // which is black.
    uint32_t rgb = img ? static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF : 0;
    if (img)
        XDestroyImage(img);
    XCloseDisplay(d);
    return rgb;
}

bool NearColor(uint32_t a, uint32_t b, int tolerance) {
    // Each byte is one channel. With the default tolerance of 24, 0x102030 against 0x283040
    // differs by 16, 16 and 24, so it still counts as near.
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance) {
            return false;
        }
    }
    return true;
}

std::string ColorText(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

DockWindow::DockWindow() {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        throw std::runtime_error("no display");
    display_ = d;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 30, 0, 0, 0);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, window_, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock),
                    1);
    XMapWindow(d, window_);
    // XSync waits until the server has handled the window's creation, property and map before the
    // constructor returns.
    XSync(d, False);
}

DockWindow::~DockWindow() {
    auto* d = static_cast<Display*>(display_);
    XDestroyWindow(d, window_);
    XCloseDisplay(d);
}

bool DockWindow::mapped() const {
    auto* d = static_cast<Display*>(display_);
    XWindowAttributes attrs;
    // The sync lets pending requests land before the map state is read. IsViewable also needs
    // every ancestor to be mapped.
    XSync(d, False);
    return XGetWindowAttributes(d, window_, &attrs) && attrs.map_state == IsViewable;
}

}  // namespace slidora::test

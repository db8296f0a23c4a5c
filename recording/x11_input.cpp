#include "x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>
#include <stdexcept>

namespace slidora {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr OpenDisplay() {
    DisplayPtr d(XOpenDisplay(nullptr));
    if (!d)
        throw std::runtime_error("cannot open the X display for pointer input");
    return d;
}

void FakeMotion(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
}

}  // namespace

void MovePointer(int x, int y) {
    DisplayPtr d = OpenDisplay();
    FakeMotion(d.get(), x, y);
    XSync(d.get(), False);
}

void ClickAt(int x, int y, bool restoreCursor, bool relativeToForeground) {
    DisplayPtr d = OpenDisplay();
    Display* dpy = d.get();
    Window root = DefaultRootWindow(dpy), child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(dpy, root, &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (relativeToForeground) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus != None && focus != PointerRoot) {
            int fx = 0, fy = 0;
            Window unused = 0;
            if (XTranslateCoordinates(dpy, focus, DefaultRootWindow(dpy), 0, 0, &fx, &fy, &unused)) {
                x += fx;
                y += fy;
            }
        }
    }
    FakeMotion(dpy, x, y);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    if (restoreCursor)
        FakeMotion(dpy, rootX, rootY);
    XSync(dpy, False);
}

bool FullScreenShowWindowExists() {
    DisplayPtr d = OpenDisplay();
    Display* dpy = d.get();
    const Screen* screen = DefaultScreenOfDisplay(dpy);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return false;
    std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (a.override_redirect && a.x <= 0 && a.y <= 0 && a.x + a.width >= WidthOfScreen(screen) &&
            a.y + a.height >= HeightOfScreen(screen)) {
            return true;
        }
    }
    return false;
}

}  // namespace slidora

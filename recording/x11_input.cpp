#include "x11_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

std::string WindowTitle(Display* d, Window w) {
    XTextProperty prop;
    std::string title;
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    if (XGetTextProperty(d, w, &prop, netName) && prop.value) {
        title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
        XFree(prop.value);
    } else if (XGetWMName(d, w, &prop) && prop.value) {
        title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
        XFree(prop.value);
    }
    return title;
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

bool TopLevelWindowExists(const std::string& titlePrefix) {
    DisplayPtr d = OpenDisplay();
    Display* dpy = d.get();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return false;
    std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable)
            continue;
        if (WindowTitle(dpy, children[i]).rfind(titlePrefix, 0) == 0)
            return true;
    }
    return false;
}

}  // namespace slidora

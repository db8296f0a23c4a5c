/*
 * Synthesises pointer input through XTest. Each public call opens its own xcb connection, checks
 * that it opened, sends fake events to the server and then syncs, so a lost display surfaces as an
 * exception before the call returns. ClickAt first reads the pointer position so it can restore it
 * later. It can also shift the target point by the origin of the focused window before it moves,
 * presses and releases.
 */
#include "x11_input.h"

#include <xcb/xtest.h>

#include <stdexcept>

#include "xcb_helpers.h"

namespace slidora {

namespace {

void Require(const xcb::Connection& c) {
    if (!c.ok())
        throw std::runtime_error("cannot open the X display for pointer input");
}

void FakeMotion(const xcb::Connection& c, int x, int y) {
    // Motion is sent against the root window, so x and y are screen coordinates.
    xcb_test_fake_input(c.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root(), static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
}

void FakeButton(const xcb::Connection& c, bool press) {
    // Detail 1 is X button 1. No window is given, so the press lands wherever the last fake motion
    // left the pointer.
    xcb_test_fake_input(c.get(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
}

// Waits for the server to handle the input; a display lost meanwhile is an error, not a silent no-op.
void Finish(const xcb::Connection& c) {
    c.sync();
    if (!c.ok())
        throw std::runtime_error("the X display was lost while sending pointer input");
}

}  // namespace

void MovePointer(const std::string& display, int x, int y) {
    xcb::Connection c(display);
    Require(c);
    FakeMotion(c, x, y);
    Finish(c);
}

void ClickAt(const std::string& display, int x, int y, bool restoreCursor, bool relativeToForeground) {
    xcb::Connection c(display);
    Require(c);
    xcb_connection_t* conn = c.get();
    // The position is read before any fake motion so that restoring returns to where the user had
    // it. With no reply, the restore is skipped.
    auto pointer = xcb::Owned(xcb_query_pointer_reply(conn, xcb_query_pointer(conn, c.root()), nullptr));
    if (relativeToForeground) {
        auto focus = xcb::Owned(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        // With no focus, or with PointerRoot focus, there is no window to measure from, so the
        // point stays screen-based. For example, a focused window whose origin is at (100, 50)
        // turns a click at (10, 20) into one at (110, 70).
        if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
            auto at = xcb::Owned(xcb_translate_coordinates_reply(
                conn, xcb_translate_coordinates(conn, focus->focus, c.root(), 0, 0), nullptr));
            if (at) {
                x += at->dst_x;
                y += at->dst_y;
            }
        }
    }
    FakeMotion(c, x, y);
    FakeButton(c, true);
    FakeButton(c, false);
    if (restoreCursor && pointer)
        FakeMotion(c, pointer->root_x, pointer->root_y);
    // A single sync covers every queued event.
    Finish(c);
}

}  // namespace slidora

/*
 * Thin XCB wrappers. Connection opens a display and finds the screen its name selects. Each free
 * function sends one request, waits for the reply and copies the answer out, returning an empty or
 * NONE value when the reply is missing or of the wrong shape. Replies are freed through Owned.
 */
#include "xcb_helpers.h"

#include <cstring>

namespace slidora::xcb {

Connection::Connection(const std::string& display) {
    int screenNumber = 0;
    c_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c_) != 0)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // Steps to the screen number chosen by the display name; a number past the end leaves screen_
    // null, so ok() is false.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        screen_ = screens.data;
}

Connection::~Connection() {
    // xcb_connect never returns null: even a failed connection is an object to free.
    xcb_disconnect(c_);
}

bool Connection::ok() const {
    return screen_ != nullptr && xcb_connection_has_error(c_) == 0;
}

void Connection::sync() const {
    // Any request with a reply forces a round trip; the reply itself is discarded.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    auto reply = Owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<uint32_t> ListProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                   xcb_atom_t type) {
    auto reply =
        Owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so it is divided by 4 to give the number of items.
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

std::string TextProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    auto reply = Owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {bytes, bytes + xcb_get_property_value_length(reply.get())};
}

std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window) {
    auto reply = Owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!reply)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

}  // namespace slidora::xcb

#include "taskbar.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace slidora {
namespace {

// XCB rather than Xlib: errors come back per request, so no process-wide error handler is swapped
// while other threads use the display.
struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    auto reply = Owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Reads a 32-bit list property (window ids or atoms); a vanished window reads as empty.
std::vector<uint32_t> ListProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                   xcb_atom_t type) {
    auto reply =
        Owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window) {
    auto reply = Owned(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!reply) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

}  // namespace

void ShowTaskbar(bool visible) {
    int screenNumber = 0;
    ConnectionPtr connection(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t* c = connection.get();
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return;
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t clientList = InternAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t windowType = InternAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockType = InternAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");

    // The managed clients, plus the root's children and theirs: a hidden dock has left the client
    // list, and a reparenting window manager puts clients one level down.
    std::vector<xcb_window_t> candidates = ListProperty(c, root, clientList, XCB_ATOM_WINDOW);
    for (xcb_window_t top : Children(c, root)) {
        candidates.push_back(top);
        for (xcb_window_t inner : Children(c, top)) {
            candidates.push_back(inner);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    for (xcb_window_t window : candidates) {
        auto types = ListProperty(c, window, windowType, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), dockType) == types.end()) {
            continue;
        }
        if (visible) {
            xcb_map_window(c, window);
        } else {
            xcb_unmap_window(c, window);
        }
    }
    // A round trip, so the server has handled every request before the caller goes on.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace slidora

#include "taskbar.h"

#include <algorithm>
#include <vector>

#include "xcb_helpers.h"

namespace slidora {

using namespace xcb;

void ShowTaskbar(bool visible) {
    Connection connection("");
    if (!connection.ok()) {
        return;
    }
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = connection.root();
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
    connection.sync();
}

}  // namespace slidora

/*
 * Finds the office's full-screen slide show window on an X display, and the monitor it fills,
 * using RandR for the monitor layout. It looks at the EWMH supporting-window check to decide how
 * to search. With a window manager it walks the managed clients; without one it walks the root's
 * top-level children. Either way, a candidate counts only if its area in root coordinates covers a
 * whole monitor. Each public function opens its own connection for one query. It answers empty,
 * false or nothing when the display cannot be opened.
 */
#include "show_window.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cctype>

#include "xcb_helpers.h"

namespace slidora {

namespace {

std::vector<ScreenRect> MonitorsOf(const xcb::Connection& c) {
    std::vector<ScreenRect> monitors;
    auto reply = xcb::Owned(
        xcb_randr_get_monitors_reply(c.get(), xcb_randr_get_monitors(c.get(), c.root(), 1), nullptr));
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
            monitors.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
        }
    }
    if (monitors.empty())
        monitors.push_back({0, 0, c.screen()->width_in_pixels, c.screen()->height_in_pixels});
    return monitors;
}

bool HasWindowManager(const xcb::Connection& c) {
    xcb_connection_t* conn = c.get();
    const xcb_atom_t check = xcb::InternAtom(conn, "_NET_SUPPORTING_WM_CHECK");
    const auto on = xcb::ListProperty(conn, c.root(), check, XCB_ATOM_WINDOW);
    // A window manager that died leaves the property behind; its window then no longer names itself.
    return !on.empty() && xcb::ListProperty(conn, on[0], check, XCB_ATOM_WINDOW) == on;
}

std::optional<ScreenRect> RootArea(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    // Both requests fail once the window is gone, and then the window has no area.
    auto geometry = xcb::Owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    auto at = xcb::Owned(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!geometry || !at)
        return std::nullopt;
    // The origin is translated into root coordinates, because geometry alone is relative to the
    // parent, which a window manager's frame may be.
    return ScreenRect{at->dst_x, at->dst_y, geometry->width, geometry->height};
}

bool Viewable(xcb_connection_t* c, xcb_window_t window, bool* overrideRedirect = nullptr) {
    auto attributes =
        xcb::Owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return false;
    if (overrideRedirect)
        *overrideRedirect = attributes->override_redirect != 0;
    // Viewable means mapped with every ancestor mapped, so a withdrawn or iconified window is
    // passed over.
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The monitor a window covers whole, if any (the show may be a pixel larger on some window managers).
std::optional<ScreenRect> CoveredMonitor(const std::vector<ScreenRect>& monitors, const ScreenRect& area) {
    for (const ScreenRect& m : monitors) {
        // The window must contain the monitor and have its centre on it. Example: monitors at x 0
        // and 1920, each 1920 wide; a window at x=-1 and 1922 wide covers the first, and its
        // centre at 960 confirms it.
        if (area.x <= m.x && area.y <= m.y && area.x + area.width >= m.x + m.width &&
            area.y + area.height >= m.y + m.height &&
            m.contains(area.x + area.width / 2, area.y + area.height / 2)) {
            return m;
        }
    }
    return std::nullopt;
}

// The window with the monitor it covers whole, if it covers one.
std::optional<ShowWindow> Covering(const xcb::Connection& c, const std::vector<ScreenRect>& monitors,
                                   xcb_window_t window) {
    const auto area = RootArea(c.get(), c.root(), window);
    if (!area)
        return std::nullopt;
    const auto monitor = CoveredMonitor(monitors, *area);
    if (!monitor)
        return std::nullopt;
    return ShowWindow{window, *area, *monitor};
}

bool IsOfficeWindow(xcb_connection_t* c, xcb_window_t window) {
    std::string wmClass = xcb::TextProperty(c, window, XCB_ATOM_WM_CLASS);
    std::transform(wmClass.begin(), wmClass.end(), wmClass.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The match is a lowercase substring, so either spelling in the class text counts.
    return wmClass.find("soffice") != std::string::npos || wmClass.find("libreoffice") != std::string::npos;
}

std::optional<ShowWindow> FindManaged(const xcb::Connection& c, const std::vector<ScreenRect>& monitors) {
    xcb_connection_t* conn = c.get();
    const xcb_atom_t stacking = xcb::InternAtom(conn, "_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t state = xcb::InternAtom(conn, "_NET_WM_STATE");
    const xcb_atom_t fullScreen = xcb::InternAtom(conn, "_NET_WM_STATE_FULLSCREEN");
    // The stacking list runs bottom to top. EWMH orders the fallback list by mapping instead, so
    // reversing it then gives the latest mapped window first.
    std::vector<uint32_t> clients = xcb::ListProperty(conn, c.root(), stacking, XCB_ATOM_WINDOW);
    if (clients.empty())
        clients =
            xcb::ListProperty(conn, c.root(), xcb::InternAtom(conn, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // The cheap state check comes first; the class, attribute and geometry requests run only for
    // full-screen clients.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        const auto states = xcb::ListProperty(conn, *it, state, XCB_ATOM_ATOM);
        if (std::find(states.begin(), states.end(), fullScreen) == states.end() ||
            !IsOfficeWindow(conn, *it) || !Viewable(conn, *it))
            continue;
        if (auto show = Covering(c, monitors, *it))
            return show;
    }
    return std::nullopt;
}

std::optional<ShowWindow> FindOverrideRedirect(const xcb::Connection& c,
                                               const std::vector<ScreenRect>& monitors) {
    xcb_connection_t* conn = c.get();
    const auto children = xcb::Children(conn, c.root());
    // Query-tree children come bottom to top, so the reverse walk returns the topmost covering
    // window. No class check is made here.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        bool overrideRedirect = false;
        if (!Viewable(conn, *it, &overrideRedirect) || !overrideRedirect)
            continue;
        if (auto show = Covering(c, monitors, *it))
            return show;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ScreenRect> Monitors(const std::string& display) {
    xcb::Connection c(display);
    return c.ok() ? MonitorsOf(c) : std::vector<ScreenRect>{};
}

bool WindowManagerRunning(const std::string& display) {
    xcb::Connection c(display);
    return c.ok() && HasWindowManager(c);
}

std::optional<ShowWindow> FindShowWindow(const std::string& display) {
    xcb::Connection c(display);
    if (!c.ok())
        return std::nullopt;
    const auto monitors = MonitorsOf(c);
    // Each search gets the same monitor list, read once per call.
    return HasWindowManager(c) ? FindManaged(c, monitors) : FindOverrideRedirect(c, monitors);
}

}  // namespace slidora

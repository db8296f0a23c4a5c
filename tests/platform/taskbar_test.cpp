#include "taskbar.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "scoped_env.h"
#include "xvfb_server.h"

namespace slidora {
namespace {

class TaskbarTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new test::XvfbServer(640, 480, 24);
        server_->exportDisplay();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        c_ = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(c_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    void TearDown() override { xcb_disconnect(c_); }

    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr);
        xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }

    // A mapped top-level window (or a child of `parent`) of the given EWMH types; no type: no property.
    xcb_window_t MakeWindow(std::initializer_list<const char*> types, xcb_window_t parent = 0) {
        xcb_window_t window = xcb_generate_id(c_);
        auto screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, parent ? parent : root_, 0, 0, 100, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        std::vector<xcb_atom_t> atoms;
        for (const char* type : types)
            atoms.push_back(Atom(type));
        if (!atoms.empty())
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                                32, atoms.size(), atoms.data());
        xcb_map_window(c_, window);
        Sync();
        return window;
    }
    xcb_window_t MakeWindow(const char* type) { return MakeWindow({type}); }

    void SetClientList(std::initializer_list<xcb_window_t> windows) {
        std::vector<xcb_window_t> list(windows);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            list.size(), list.data());
        Sync();
    }

    void Sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    bool Viewable(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    static test::XvfbServer* server_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

test::XvfbServer* TaskbarTest::server_ = nullptr;

TEST_F(TaskbarTest, HidesAndShowsDocksOnlyAndFindsHiddenOnesAgain) {
    xcb_window_t dock = MakeWindow("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_window_t normal = MakeWindow("_NET_WM_WINDOW_TYPE_NORMAL");
    SetClientList({dock, normal});

    ShowTaskbar(false);
    EXPECT_FALSE(Viewable(dock));
    EXPECT_TRUE(Viewable(normal));

    // A window manager drops a withdrawn dock from its client list; showing must still find it.
    SetClientList({normal});
    ShowTaskbar(true);
    EXPECT_TRUE(Viewable(dock));
    EXPECT_TRUE(Viewable(normal));

    ShowTaskbar(true);  // showing a shown dock changes nothing
    EXPECT_TRUE(Viewable(dock));
    xcb_destroy_window(c_, dock);
    xcb_destroy_window(c_, normal);
    Sync();
}

// Every dock is found however the desktop holds it, and nothing else is touched: a client list naming
// windows that are gone (listed first, so a look-up that gave up on them would miss the rest), a dock
// that also names another type, one a reparenting window manager put inside its frame, one missing
// from the client list, and ordinary windows, including a frame holding an ordinary client. Hidden
// docks are found again once the window manager has dropped them from its list.
TEST_F(TaskbarTest, FindsEveryDockAndTouchesNothingElse) {
    xcb_window_t listed = MakeWindow("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_window_t twoTypes = MakeWindow({"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DOCK"});
    xcb_window_t dockFrame = MakeWindow({});
    xcb_window_t framed = MakeWindow({"_NET_WM_WINDOW_TYPE_DOCK"}, dockFrame);
    xcb_window_t unlisted = MakeWindow("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_window_t normal = MakeWindow("_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_window_t untyped = MakeWindow({});
    xcb_window_t clientFrame = MakeWindow({});
    xcb_window_t client = MakeWindow({"_NET_WM_WINDOW_TYPE_NORMAL"}, clientFrame);
    SetClientList({0x1234, 0x7fffff0, listed, twoTypes, framed, normal, client});
    const std::pair<const char*, xcb_window_t> docks[] = {
        {"listed", listed}, {"two types", twoTypes}, {"in a frame", framed}, {"unlisted", unlisted}};
    const std::pair<const char*, xcb_window_t> others[] = {{"normal", normal},
                                                           {"untyped", untyped},
                                                           {"dock's frame", dockFrame},
                                                           {"client's frame", clientFrame},
                                                           {"framed client", client}};

    for (bool visible : {false, true}) {
        if (visible)  // as a window manager does, the hidden docks have left the client list
            SetClientList({0x1234, 0x7fffff0, normal, client});
        ShowTaskbar(visible);
        for (const auto& [what, window] : docks)
            EXPECT_EQ(Viewable(window), visible) << what << " dock after ShowTaskbar(" << visible << ")";
        for (const auto& [what, window] : others)
            EXPECT_TRUE(Viewable(window)) << what << " window after ShowTaskbar(" << visible << ")";
    }
    for (xcb_window_t window : {listed, twoTypes, dockFrame, unlisted, normal, untyped, clientFrame})
        xcb_destroy_window(c_, window);
    SetClientList({});
}

// Without a display, or with one that cannot be opened, nothing happens: the docks of every other
// display stay as they are.
TEST_F(TaskbarTest, DoesNothingWithoutADisplay) {
    xcb_window_t dock = MakeWindow("_NET_WM_WINDOW_TYPE_DOCK");
    SetClientList({dock});
    for (const char* display : {":59999", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(display ? display : "no DISPLAY");
        {
            test::ScopedEnv elsewhere("DISPLAY", display);
            ShowTaskbar(false);
        }
        EXPECT_TRUE(Viewable(dock));
    }
    ShowTaskbar(false);
    {
        test::ScopedEnv elsewhere("DISPLAY", nullptr);
        ShowTaskbar(true);
    }
    EXPECT_FALSE(Viewable(dock));
    xcb_destroy_window(c_, dock);
    SetClientList({});
}

}  // namespace
}  // namespace slidora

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

    xcb_window_t MakeWindow(const char* type) {
        xcb_window_t window = xcb_generate_id(c_);
        auto screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_atom_t typeAtom = Atom(type);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &typeAtom);
        xcb_map_window(c_, window);
        Sync();
        return window;
    }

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

TEST_F(TaskbarTest, ClientListNamingVanishedWindowsIsHarmless) {
    SetClientList({0x7fffff0, 0x1234});
    EXPECT_NO_FATAL_FAILURE(ShowTaskbar(false));
    EXPECT_NO_FATAL_FAILURE(ShowTaskbar(true));
}

TEST(TaskbarNoDisplay, DoesNothingWithoutADisplay) {
    test::ScopedEnv display("DISPLAY", ":59999");
    ShowTaskbar(false);
    display.set(nullptr);
    ShowTaskbar(true);
}

}  // namespace
}  // namespace slidora

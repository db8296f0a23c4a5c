// The private recording display and the show window as a desktop shows it, against real X servers,
// openbox and windows the test makes itself (the office's own show is recorded in the recording tests).
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QImage>

#include "desktop_session.h"
#include "live_view_feed.h"
#include "private_display.h"
#include "show_window.h"

namespace slidora {
namespace {

TEST(PrivateDisplaySize, FollowsTheSlidesProportions) {
    struct Case {
        long width, height;
        int lines;
        DisplaySize expected;
    };
    const Case cases[] = {
        {28002, 15752, 720, {1280, 720}},                              // the office's own 16:9
        {25400, 19050, 720, {960, 720}},                               // 10 x 7.5 inches, 4:3
        {28000, 17500, 720, {1152, 720}},                              // 16:10
        {29700, 21000, 720, {1016, 720}},                              // A4 landscape: to a multiple of 8
        {28002, 15752, 1080, {1920, 1080}}, {0, 0, 720, {1280, 720}},  // no size, or nonsense: 16:9
        {-5, 10, 720, {1280, 720}},         {100000, 1, 720, {1280, 720}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrivateDisplaySize(c.width, c.height, c.lines), c.expected) << c.width << "x" << c.height;
    }
}

struct DisplayFacts {
    bool open = false;
    int width = 0, height = 0, depth = 0;
};

DisplayFacts Facts(const std::string& name) {
    DisplayFacts facts;
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    if (xcb_connection_has_error(c) == 0) {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        facts = {true, s->width_in_pixels, s->height_in_pixels, s->root_depth};
    }
    xcb_disconnect(c);
    return facts;
}

// Two recordings' displays run side by side at their own sizes, and each is gone once its object is.
TEST(PrivateDisplay, RunsAtItsSizeAndEndsWithTheObject) {
    auto wide = std::make_unique<PrivateDisplay>(DisplaySize{1280, 720});
    auto square = std::make_unique<PrivateDisplay>(DisplaySize{960, 720});
    ASSERT_NE(wide->name(), square->name());
    const std::string wideName = wide->name(), squareName = square->name();
    for (const auto& [name, w, h] : {std::tuple{wideName, 1280, 720}, std::tuple{squareName, 960, 720}}) {
        const DisplayFacts f = Facts(name);
        ASSERT_TRUE(f.open) << name;
        EXPECT_EQ(f.width, w);
        EXPECT_EQ(f.height, h);
        EXPECT_EQ(f.depth, 24);
        EXPECT_EQ(Monitors(name), (std::vector<ScreenRect>{{0, 0, w, h}}));
        EXPECT_FALSE(WindowManagerRunning(name));
    }
    EXPECT_TRUE(wide->alive());
    wide.reset();
    EXPECT_FALSE(Facts(wideName).open);
    EXPECT_TRUE(Facts(squareName).open);
    square.reset();
    EXPECT_FALSE(Facts(squareName).open);
}

// Paints a display's whole screen (its root window) in one colour, and waits until the server has.
void PaintScreen(const std::string& display, uint32_t rgb) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

uint32_t Centre(const QImage& picture) {
    return picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF;
}

// The first picture the feed makes that `wanted` accepts; a null image after a few seconds without.
QImage TakeWhen(LiveViewFeed& feed, const std::function<bool(const QImage&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const QImage picture = feed.take();
        if (!picture.isNull() && wanted(picture))
            return picture;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The live view's pictures come from a thread of its own, fitted into the box the window asks for, and
// each is the window's to keep: one at the display's own size does not change with the screen.
TEST(LiveViewFeed, FitsPicturesIntoTheBoxAndTheyStayAsTaken) {
    PrivateDisplay display({320, 180});
    PaintScreen(display.name(), 0x3366CC);
    LiveViewFeed feed(display.name(), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(feed.take().isNull()) << "a picture without a box to fit it in";
    feed.setBox({160, 160});
    const QImage small = TakeWhen(feed, [](const QImage&) { return true; });
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(160, 90));
    EXPECT_EQ(Centre(small), 0x3366CCu);

    feed.setBox({320, 180});
    const QImage whole = TakeWhen(feed, [](const QImage& p) { return p.size() == QSize(320, 180); });
    ASSERT_FALSE(whole.isNull());
    PaintScreen(display.name(), 0xCC3300);
    EXPECT_FALSE(TakeWhen(feed, [](const QImage& p) { return Centre(p) == 0xCC3300; }).isNull());
    EXPECT_EQ(Centre(whole), 0x3366CCu) << "a picture taken earlier changed with the screen";
    EXPECT_GE(feed.made(), 3);
}

// A top-level window of the test's own, shaped like a show window or like something else.
class TestWindow {
  public:
    struct Look {
        ScreenRect at;
        bool overrideRedirect = false;
        const char* wmClass = nullptr;  // "instance\0class\0"
        size_t wmClassLength = 0;
        bool fullScreen = false;  // asks the window manager for the full-screen state
    };

    TestWindow(const std::string& display, const Look& look) : c_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = {s->black_pixel, look.overrideRedirect ? 1u : 0u};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, s->root, static_cast<int16_t>(look.at.x),
                          static_cast<int16_t>(look.at.y), static_cast<uint16_t>(look.at.width),
                          static_cast<uint16_t>(look.at.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (look.wmClass) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(look.wmClassLength), look.wmClass);
        }
        // The window manager keeps the position only when the user asked for it (USPosition, USSize).
        uint32_t hints[18] = {1u | 2u, static_cast<uint32_t>(look.at.x), static_cast<uint32_t>(look.at.y),
                              static_cast<uint32_t>(look.at.width), static_cast<uint32_t>(look.at.height)};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        if (look.fullScreen) {
            const xcb_atom_t state = Atom("_NET_WM_STATE"), full = Atom("_NET_WM_STATE_FULLSCREEN");
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, state, XCB_ATOM_ATOM, 32, 1, &full);
        }
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~TestWindow() {
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }
    uint32_t id() const { return window_; }

  private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        free(reply);
        return atom;
    }

    xcb_connection_t* c_;
    uint32_t window_ = 0;
};

constexpr char kOfficeClass[] = "libreoffice\0LibreOffice 7.4";
constexpr char kOtherClass[] = "xterm\0XTerm";

std::optional<ShowWindow> WaitForShowWindow(const std::string& display, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (auto found = FindShowWindow(display))
            return found;
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Without a window manager the show is the override-redirect window that covers a monitor; under one,
// the office's managed window in the full-screen state, on whichever monitor it was put. Other
// windows, however large, are not the show.
TEST(FindShowWindow, FindsTheShowAsTheDesktopRunsIt) {
    struct Case {
        const char* name;
        std::vector<int> monitors;
        bool windowManager;
        TestWindow::Look look;
        std::optional<ScreenRect> monitor;  // where the show is found, or nothing
    };
    const Case cases[] = {
        {"bare: override-redirect over the screen",
         {800},
         false,
         {{0, 0, 800, 600}, true},
         ScreenRect{0, 0, 800, 600}},
        {"bare: override-redirect on the right monitor",
         {640, 800},
         false,
         {{640, 0, 800, 600}, true},
         ScreenRect{640, 0, 800, 600}},
        {"bare: override-redirect over half the screen",
         {800},
         false,
         {{0, 0, 400, 600}, true},
         std::nullopt},
        {"bare: a plain window over the screen",
         {800},
         false,
         {{0, 0, 800, 600}, false, kOfficeClass, sizeof kOfficeClass, true},
         std::nullopt},
        {"openbox: the office full screen on the right monitor",
         {640, 800},
         true,
         {{700, 100, 300, 200}, false, kOfficeClass, sizeof kOfficeClass, true},
         ScreenRect{640, 0, 800, 600}},
        {"openbox: another program full screen",
         {800},
         true,
         {{0, 0, 300, 200}, false, kOtherClass, sizeof kOtherClass, true},
         std::nullopt},
        {"openbox: the office, not full screen",
         {800},
         true,
         {{0, 0, 800, 600}, false, kOfficeClass, sizeof kOfficeClass, false},
         std::nullopt},
        {"openbox: override-redirect over the screen", {800}, true, {{0, 0, 800, 600}, true}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::DesktopSession desktop(c.monitors, 600, c.windowManager);
        TestWindow window(desktop.display(), c.look);
        const auto found = WaitForShowWindow(desktop.display(), c.monitor ? 10000 : 1000);
        ASSERT_EQ(found.has_value(), c.monitor.has_value());
        if (found) {
            EXPECT_EQ(found->window, window.id());
            EXPECT_EQ(found->monitor, *c.monitor);
        }
    }
}

}  // namespace
}  // namespace slidora

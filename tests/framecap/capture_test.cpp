// Captures of a real X server (Xvfb at depths 24, 16 and 8) through the exported interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "framecap.h"
#include "temp_folder.h"
#include "x11_canvas.h"
#include "xvfb_server.h"

// Last: Xlib's macros would clash with the test framework.
#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;
using slidora::test::TempFolder;
using slidora::test::X11Canvas;
using slidora::test::XvfbServer;

// What the callbacks of one capture saw. The user value of a callback is the sink's index.
struct Sink {
    std::mutex mutex;  // guards everything below
    std::vector<int32_t> states;
    std::vector<int32_t> errors;
    int frames = 0;
    GrabBitmapInfoHeader header{};
    std::vector<GrabRgbQuad> colours;
    std::vector<uint8_t> pixels;
    int32_t cursorX = 0, cursorY = 0;
    bool cursor = false;
    int cursorW = 0, cursorH = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> cursorPixels;
    // Flash watch (sink 1, whole 32-bit screen): frames with the band left of x = 100 lit, and frames
    // with anything lit at x = 100..101 (inside the watched area).
    int bandLit = 0;
    int insideLit = 0;
    void clear() {
        std::lock_guard lock(mutex);
        states.clear();
        errors.clear();
        frames = 0;
        bandLit = insideLit = 0;
        pixels.clear();
        cursor = false;
    }
};
// Indexed by the user value given to the callbacks. Sink 0 serves ordinary captures; sink 1 serves
// only the watching capture of the flash test.
Sink g_sinks[2];

void OnState(int32_t state, int32_t user) {
    std::lock_guard lock(g_sinks[user].mutex);
    g_sinks[user].states.push_back(state);
}
void OnError(int32_t error, int32_t user) {
    std::lock_guard lock(g_sinks[user].mutex);
    g_sinks[user].errors.push_back(error);
}
// Copies the header, biClrUsed palette entries and biSizeImage pixel bytes, so the tests can
// inspect the last frame after the capture has stopped. When a frame has no cursor, only the
// cursor flag and position change; the previous cursor size, hotspot and pixels are left as they
// were.
void OnFrame(GrabFrameInfo* info, int32_t user) {
    Sink& s = g_sinks[user];
    std::lock_guard lock(s.mutex);
    ++s.frames;
    s.header = info->format->bmiHeader;
    s.colours.assign(info->format->bmiColors, info->format->bmiColors + s.header.biClrUsed);
    const auto* bits = static_cast<const uint8_t*>(info->bits);
    s.pixels.assign(bits, bits + s.header.biSizeImage);
    if (user == 1) {
        const auto lit = [&](int x, int y) {
            // Rows are stored bottom-up at 4 bytes per pixel with no padding, so frame row y sits
            // at biHeight - 1 - y. Only the first byte of the pixel is tested.
            const uint8_t* row = s.pixels.data() + size_t(s.header.biHeight - 1 - y) * s.header.biWidth * 4;
            return row[x * 4] != 0;
        };
        // x = 97 lies just left of the watched region's left edge at 100, where a drawn rectangle
        // would appear. x = 100..101 lies inside the region, which must never be lit.
        s.bandLit += lit(97, 150);
        s.insideLit += lit(100, 150) || lit(101, 150);
    }
    s.cursorX = info->cursorX;
    s.cursorY = info->cursorY;
    s.cursor = info->cursor != nullptr;
    if (s.cursor) {
        const auto* c = static_cast<const XFixesCursorImage*>(info->cursor);
        s.cursorW = c->width;
        s.cursorH = c->height;
        s.hotX = c->xhot;
        s.hotY = c->yhot;
        s.cursorPixels.assign(c->pixels, c->pixels + size_t(c->width) * c->height);
    }
}

// Evaluates done at least once and polls every 5 ms. It returns false only after the limit has
// passed with done still false.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

int Frames(int sink) {
    std::lock_guard lock(g_sinks[sink].mutex);
    return g_sinks[sink].frames;
}

std::vector<int32_t> States(int sink) {
    std::lock_guard lock(g_sinks[sink].mutex);
    return g_sinks[sink].states;
}

// One X server per depth for the whole test program.
XvfbServer& Server(int depth) {
    // Servers live for the whole test program. exportDisplay runs on every lookup, not only on
    // creation, so asking for another depth points the process's default display at that server.
    static std::map<int, std::unique_ptr<XvfbServer>> servers;
    auto& s = servers[depth];
    if (!s)
        s = std::make_unique<XvfbServer>(640, 480, depth);
    s->exportDisplay();
    return *s;
}

struct Capture {
    // The handle is created before the constructor body runs. The sink is cleared first so that
    // states and frames from an earlier capture cannot mix in. The frame rate is 20 per 1 of unit
    // 1.
    GrabCapture h = GrabCreateCaptureA(nullptr);
    explicit Capture(int sink = 0) {
        g_sinks[sink].clear();
        GrabSetOutput(h, GRAB_OUTPUT_NONE);
        GrabSetVideoCallback(h, OnFrame, 1, sink);
        GrabSetStateChangeCallback(h, OnState, sink);
        GrabSetErrorCallback(h, OnError, sink);
        GrabSetCaptureFrameRate(h, 20, 1, 1);
    }
    ~Capture() { GrabDestroyCapture(h); }
    bool idle() const { return GrabGetCaptureState(h) == GRAB_STATE_IDLE; }
    // True only if the stop is accepted and the state returns to idle within WaitUntil's default
    // 10 seconds.
    bool stopAndWait() {
        return GrabStopCapture(h) && WaitUntil([&] { return idle(); });
    }
};

struct Rgb {
    uint8_t r, g, b;
};

// A known screen: dark grey with three coloured rectangles.
void DrawScene(X11Canvas& canvas) {
    canvas.fill(0, 0, canvas.width(), canvas.height(), 0x30, 0x30, 0x30);
    canvas.fill(50, 40, 100, 60, 0xFF, 0x00, 0x00);
    canvas.fill(200, 100, 80, 120, 0x00, 0xFF, 0x00);
    canvas.fill(300, 200, 50, 50, 0x20, 0x40, 0xFF);
}

Rgb SceneColour(int x, int y) {
    if (x >= 50 && x < 150 && y >= 40 && y < 100)
        return {0xFF, 0x00, 0x00};
    if (x >= 200 && x < 280 && y >= 100 && y < 220)
        return {0x00, 0xFF, 0x00};
    if (x >= 300 && x < 350 && y >= 200 && y < 250)
        return {0x20, 0x40, 0xFF};
    return {0x30, 0x30, 0x30};
}

// The frame's colour of a pixel at (x, y) counted from the frame's top-left.
Rgb FrameColour(const Sink& s, int x, int y) {
    const int bits = s.header.biBitCount;
    // Each row's bits are rounded up to a multiple of 32 bits, then converted to bytes. For
    // example, a width of 100 at 8 bits gives (800 + 31) / 32 = 25 words, which is 100 bytes; a
    // width of 320 at 16 bits gives 640 bytes.
    const uint32_t stride = ((uint32_t(s.header.biWidth) * bits + 31) / 32) * 4;
    const uint8_t* row = s.pixels.data() + size_t(s.header.biHeight - 1 - y) * stride;
    if (bits == 32)
        return {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
    if (bits == 16) {
        uint16_t p;
        std::memcpy(&p, row + x * 2, 2);
        // Decodes 5-5-5 fields with the top bit ignored. Each 5-bit field is shifted up to 8 bits,
        // so 0xFF comes back as 0xF8.
        return {uint8_t(((p >> 10) & 31) << 3), uint8_t(((p >> 5) & 31) << 3), uint8_t((p & 31) << 3)};
    }
    // At 8 bits the byte indexes the copied palette; at() throws if the index is past the
    // biClrUsed entries.
    const GrabRgbQuad& q = s.colours.at(row[x]);
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// What the display keeps of a colour at its depth.
Rgb Quantised(Rgb c, int depth) {
    // Keeps the top 5 bits of each channel, matching FrameColour's 16-bit decoding. Other depths
    // are compared unchanged, so 8-bit frames must hit the palette colours exactly.
    if (depth == 16 || depth == 15)
        return {uint8_t(c.r & 0xF8), uint8_t(c.g & 0xF8), uint8_t(c.b & 0xF8)};
    return c;
}

class CaptureAtDepth : public testing::TestWithParam<int> {};

TEST_P(CaptureAtDepth, RegionFramesArePixelExactWithTheCursorWhereItWasPut) {
    const int depth = GetParam();
    X11Canvas canvas(Server(depth).display());
    DrawScene(canvas);
    canvas.warpPointer(100, 80);

    for (const bool recordCursor : {false, true}) {
        SCOPED_TRACE(recordCursor ? "cursor drawn" : "cursor not drawn");
        Capture c;
        // GrabRect holds left, top, right, bottom, so this region is 320 × 240. The pointer at
        // (100, 80) lands at (60, 50) in the frame.
        const GrabRect region{40, 30, 360, 270};
        ASSERT_EQ(GrabSetInput(c.h, GRAB_INPUT_REGION, 0, &region), 1);
        ASSERT_EQ(GrabSetRecordCursor(c.h, recordCursor), 1);
        ASSERT_EQ(GrabStartCapture(c.h), 1) << GrabGetLastError(c.h);
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 3; }));
        ASSERT_TRUE(c.stopAndWait());
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_NONE);

        Sink& s = g_sinks[0];
        std::lock_guard lock(s.mutex);
        ASSERT_EQ(s.header.biWidth, 320);
        ASSERT_EQ(s.header.biHeight, 240);
        // 8-bit screens stay at 8 bits with a 256-entry palette, 15- and 16-bit screens give 16
        // bits, and 24-bit screens give 32 bits.
        EXPECT_EQ(s.header.biBitCount, depth == 8 ? 8 : depth <= 16 ? 16 : 32);
        EXPECT_EQ(s.header.biClrUsed, depth == 8 ? 256u : 0u);
        // At 16 bits this is 640 bytes per row × 240 rows = 153600.
        EXPECT_EQ(s.header.biSizeImage, ((320u * s.header.biBitCount + 31) / 32) * 4 * 240);
        EXPECT_EQ(s.cursorX, 60);
        EXPECT_EQ(s.cursorY, 50);
        ASSERT_TRUE(s.cursor) << "the video callback gets the cursor inside the area";
        // The cursor image's top-left corner is its position minus the hotspot.
        const int cx = 60 - s.hotX, cy = 50 - s.hotY;
        int wrong = 0, cursorPixelsChanged = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const Rgb want = Quantised(SceneColour(x + 40, y + 30), depth);
                const Rgb got = FrameColour(s, x, y);
                const bool same = got.r == want.r && got.g == want.g && got.b == want.b;
                // Only pixels where the cursor has nonzero alpha count as under it. When the
                // cursor is recorded, these pixels are excluded from the exactness check. When it
                // is not recorded, they fall through to the check and must show the plain scene.
                const bool underCursor = x >= cx && x < cx + s.cursorW && y >= cy && y < cy + s.cursorH &&
                                         (s.cursorPixels[size_t(y - cy) * s.cursorW + (x - cx)] >> 24) != 0;
                if (recordCursor && underCursor) {
                    cursorPixelsChanged += !same;
                    if (depth == 24) {
                        // Premultiplied "over" on the 8-bit channels.
                        const uint32_t p = uint32_t(s.cursorPixels[size_t(y - cy) * s.cursorW + (x - cx)]);
                        const uint32_t a = p >> 24;
                        const auto over = [a](uint32_t src, uint32_t dst) {
                            // Premultiplied source plus the destination scaled by 255 - alpha,
                            // rounded. With a = 255 the result is src; with a = 0 it is src + dst.
                            // The green channel is not checked.
                            return src + (dst * (255 - a) + 127) / 255;
                        };
                        EXPECT_EQ(got.r, over((p >> 16) & 255, want.r));
                        EXPECT_EQ(got.b, over(p & 255, want.b));
                    }
                } else if (!same && ++wrong < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(got.r) << "," << int(got.g)
                                  << "," << int(got.b) << " instead of " << int(want.r) << "," << int(want.g)
                                  << "," << int(want.b);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        if (recordCursor) {
            EXPECT_GT(cursorPixelsChanged, 0) << "the cursor is drawn into the frame";
        }
    }
}

TEST_P(CaptureAtDepth, WholeScreenWindowAndRegionSizes) {
    X11Canvas canvas(Server(GetParam()).display());
    DrawScene(canvas);
    // The first window lies wholly on the 640 × 480 screen. The second starts at (600, 400), so
    // only 40 × 80 of it is visible. The third starts at x = 700, entirely off the screen.
    const xcb_window_t inside = canvas.createWindow(120, 90, 200, 100, 0xFF, 0xFF, 0x00);
    const xcb_window_t partly = canvas.createWindow(600, 400, 100, 200, 0x00, 0xFF, 0xFF);
    const xcb_window_t outside = canvas.createWindow(700, 10, 50, 50, 0x00, 0xFF, 0xFF);
    struct Case {
        const char* what;
        int32_t mode;
        GrabWindow window;
        GrabRect region;
        uint32_t round;
        int32_t error;
        int32_t width, height;
    } cases[] = {
        {"whole screen", GRAB_INPUT_SCREEN, 0, {}, 1, 0, 640, 480},
        {"window", GRAB_INPUT_WINDOW, inside, {}, 1, 0, 200, 100},
        {"window partly off screen", GRAB_INPUT_WINDOW, partly, {}, 1, 0, 40, 80},
        {"window wholly off screen", GRAB_INPUT_WINDOW, outside, {}, 1, GRAB_ERR_AREA, 0, 0},
        {"not a window", GRAB_INPUT_WINDOW, 0x7FFFFF, {}, 1, GRAB_ERR_AREA, 0, 0},
        {"rounded region", GRAB_INPUT_REGION, 0, {0, 0, 329, 240}, 16, 0, 336, 240},
        {"empty region", GRAB_INPUT_REGION, 0, {10, 10, 10, 50}, 1, GRAB_ERR_PARAMETER, 0, 0},
        {"one-pixel region", GRAB_INPUT_REGION, 0, {10, 10, 11, 50}, 1, GRAB_ERR_AREA, 0, 0},
    };
    // The cases show three outcomes. A region whose left equals its right is refused as a
    // parameter error, while a one-pixel width and windows with nothing visible are area errors. A
    // width of 329 rounded to multiples of 16 becomes 336. A refused start returns 0 and leaves
    // the capture idle.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Capture c;
        ASSERT_EQ(GrabSetInput(c.h, k.mode, k.window, &k.region), 1);
        ASSERT_EQ(GrabSetRoundFrameSize(c.h, k.round), 1);
        ASSERT_EQ(GrabStartCapture(c.h), k.error ? 0 : 1);
        EXPECT_EQ(GrabGetLastError(c.h), k.error);
        if (k.error) {
            EXPECT_TRUE(c.idle());
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 1; }));
        ASSERT_TRUE(c.stopAndWait());
        std::lock_guard lock(g_sinks[0].mutex);
        EXPECT_EQ(g_sinks[0].header.biWidth, k.width);
        EXPECT_EQ(g_sinks[0].header.biHeight, k.height);
        if (k.window == inside) {
            // The centre of the 200 × 100 yellow window must show full red, or 0xF8 after 5-bit
            // quantising, and no blue.
            const Rgb centre = FrameColour(g_sinks[0], 100, 50);
            EXPECT_EQ(centre.r, GetParam() == 16 || GetParam() == 15 ? 0xF8 : 0xFF);
            EXPECT_EQ(centre.b, 0);
        }
    }
    canvas.destroyWindow(inside);
    canvas.destroyWindow(partly);
    canvas.destroyWindow(outside);
}

INSTANTIATE_TEST_SUITE_P(Depths, CaptureAtDepth, testing::Values(24, 16, 15, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             // Produces test names such as Depth24.
                             return "Depth" + std::to_string(info.param);
                         });

TEST(CaptureRun, NamedDisplayIsRecordedWhateverDisplaySays) {
    // $DISPLAY names a red 640x480 screen; the capture is told to record a blue 320x240 one.
    X11Canvas shown(Server(24).display());
    shown.fill(0, 0, shown.width(), shown.height(), 0xFF, 0, 0);
    shown.warpPointer(300, 300);
    XvfbServer privateServer(320, 240, 24);
    X11Canvas recorded(privateServer.display());
    recorded.fill(0, 0, 320, 240, 0, 0, 0xFF);
    recorded.warpPointer(30, 40);
    const xcb_window_t window = recorded.createWindow(20, 30, 100, 80, 0, 0xFF, 0);
    // The region's centre (100, 75) lies inside the green window at 20..120 × 30..110, so region
    // cases expect green. The whole-screen centre (160, 120) lies outside the window, so that case
    // expects blue.
    const GrabRect region{0, 0, 200, 150};
    struct Case {
        const char* what;
        int32_t input;
        int32_t captureMode;
        int32_t width, height;
        Rgb centre;
    } cases[] = {
        {"whole screen", GRAB_INPUT_SCREEN, GRAB_CAPTURE_MODE_CONTINUOUS, 320, 240, {0, 0, 0xFF}},
        {"window", GRAB_INPUT_WINDOW, GRAB_CAPTURE_MODE_CONTINUOUS, 100, 80, {0, 0xFF, 0}},
        {"region, changes", GRAB_INPUT_REGION, GRAB_CAPTURE_MODE_CHANGES, 200, 150, {0, 0xFF, 0}},
        {"region, repeats", GRAB_INPUT_REGION, GRAB_CAPTURE_MODE_EVENT_REGRAB, 200, 150, {0, 0xFF, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Capture c;
        ASSERT_EQ(GrabSetDisplayNameA(c.h, privateServer.display().c_str()), 1);
        ASSERT_EQ(GrabSetInput(c.h, k.input, window, &region), 1);
        ASSERT_EQ(GrabSetCaptureMode(c.h, k.captureMode), 1);
        ASSERT_EQ(GrabStartCapture(c.h), 1) << GrabGetLastError(c.h);
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 3; }));
        ASSERT_TRUE(c.stopAndWait());
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_NONE);
        std::lock_guard lock(g_sinks[0].mutex);
        const Sink& s = g_sinks[0];
        EXPECT_EQ(s.header.biWidth, k.width);
        EXPECT_EQ(s.header.biHeight, k.height);
        const Rgb centre = FrameColour(s, k.width / 2, k.height / 2);
        EXPECT_EQ(centre.r, k.centre.r);
        EXPECT_EQ(centre.g, k.centre.g);
        EXPECT_EQ(centre.b, k.centre.b);
        if (k.input == GRAB_INPUT_SCREEN) {
            // The position is the recorded display's (30, 40), not the (300, 300) of the display
            // named by $DISPLAY.
            EXPECT_EQ(s.cursorX, 30) << "the cursor is the recorded display's";
            EXPECT_EQ(s.cursorY, 40);
        }
    }
    // A named display that cannot be opened fails the start, though $DISPLAY works.
    Capture c;
    // Setting the name succeeds even for a display that cannot be reached; the failure shows only
    // at start, as a resource error with the capture left idle.
    ASSERT_EQ(GrabSetDisplayNameA(c.h, ":65000"), 1);
    EXPECT_EQ(GrabStartCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_RESOURCE);
    EXPECT_TRUE(c.idle());
    // The empty name is $DISPLAY again.
    ASSERT_EQ(GrabSetDisplayNameA(c.h, ""), 1);
    ASSERT_EQ(GrabStartCapture(c.h), 1) << GrabGetLastError(c.h);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 1; }));
    ASSERT_TRUE(c.stopAndWait());
    std::lock_guard lock(g_sinks[0].mutex);
    // With the empty name, the frame comes from the red screen named by $DISPLAY.
    EXPECT_EQ(FrameColour(g_sinks[0], 10, 10).r, 0xFF);
}

// Each list holds the state codes in the order the state callback saw them. A pause adds 16, and a
// resume goes back to 2. A stop adds 17 before the closing 4 and 8, which an abort reaches
// directly.
TEST(CaptureRun, StateSequences) {
    Server(24);
    struct Case {
        const char* what;
        std::function<void(GrabCapture)> drive;
        std::vector<int32_t> states;
    } cases[] = {
        {"stop", [](GrabCapture h) { EXPECT_EQ(GrabStopCapture(h), 1); }, {1, 2, 17, 4, 8}},
        {"abort", [](GrabCapture h) { EXPECT_EQ(GrabAbortCapture(h), 1); }, {1, 2, 4, 8}},
        {"pause, resume, stop",
         [](GrabCapture h) {
             EXPECT_EQ(GrabPauseCapture(h), 1);
             ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(h) == GRAB_STATE_PAUSED; }));
             // A capture event while paused is refused with a state error.
             EXPECT_EQ(GrabCaptureEvent(h), 0);
             EXPECT_EQ(GrabGetLastError(h), GRAB_ERR_STATE);
             const int before = Frames(0);
             std::this_thread::sleep_for(150ms);
             EXPECT_EQ(Frames(0), before) << "no frames while paused";
             EXPECT_EQ(GrabResumeCapture(h), 1);
             ASSERT_TRUE(WaitUntil([&] { return Frames(0) > before; }));
             EXPECT_EQ(GrabStopCapture(h), 1);
         },
         {1, 2, 16, 2, 17, 4, 8}},
        {"stop during a pause",
         [](GrabCapture h) {
             EXPECT_EQ(GrabPauseCapture(h), 1);
             ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(h) == GRAB_STATE_PAUSED; }));
             EXPECT_EQ(GrabStopCapture(h), 1);
         },
         {1, 2, 16, 17, 4, 8}},
        {"stop then resume while paused",
         [](GrabCapture h) {
             EXPECT_EQ(GrabPauseCapture(h), 1);
             ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(h) == GRAB_STATE_PAUSED; }));
             EXPECT_EQ(GrabStopCapture(h), 1);
             // The expected list matches a plain stop during a pause, so the resume must leave no
             // trace.
             GrabResumeCapture(h);  // must not undo the stop
         },
         {1, 2, 16, 17, 4, 8}},
        {"stop then pause before it is taken up",
         [](GrabCapture h) {
             EXPECT_EQ(GrabStopCapture(h), 1);
             // The expected list has no 16, so the pause after the stop must be ignored.
             GrabPauseCapture(h);
         },
         {1, 2, 17, 4, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Capture c;
        ASSERT_EQ(GrabSetOutput(c.h, 0), 1);
        ASSERT_EQ(GrabStartCapture(c.h), 1);
        EXPECT_NE(GrabGetCaptureState(c.h), GRAB_STATE_IDLE);
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 2; }));
        EXPECT_EQ(GrabSetOutput(c.h, 0), 0) << "setters are refused while capturing";
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_STATE);
        EXPECT_EQ(GrabSetRecordCursor(c.h, 0), 1) << "but not the cursor";
        k.drive(c.h);
        ASSERT_TRUE(WaitUntil([&] { return c.idle(); }));
        // State callbacks can still arrive after the state reads idle, so the test waits for the
        // list to reach its expected length.
        ASSERT_TRUE(WaitUntil([&] { return States(0).size() >= k.states.size(); }, 2s));
        EXPECT_EQ(States(0), k.states);
        // A late pause or resume may be refused once the capture finishes; the capture itself reports no
        // failure.
        std::lock_guard lock(g_sinks[0].mutex);
        EXPECT_TRUE(g_sinks[0].errors.empty());
    }
}

// The codec cannot be found, but the start still returns 1; the failure comes from the running
// capture. Its states skip 2, giving only 1, 4, 8.
TEST(CaptureRun, FailureBeforeGrabbingReportsTheErrorBetweenFinishingAndIdle) {
    Server(24);
    Capture c;
    char folder[] = "/tmp/framecap-failXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string output = std::string(folder) + "/out.avi";
    ASSERT_EQ(GrabSetOutput(c.h, GRAB_OUTPUT_AVI), 1);
    ASSERT_EQ(GrabSetVideoCallback(c.h, nullptr, 0, 0), 1);
    ASSERT_EQ(GrabSetFileNameA(c.h, output.c_str()), 1);
    ASSERT_EQ(GrabSetTempFolderA(c.h, folder, "t"), 1);
    ASSERT_EQ(GrabSetAviVideoCodec(c.h, GRAB_FOURCC('X', 'X', 'X', 'X')), 1);  // no such compressor
    ASSERT_EQ(GrabStartCapture(c.h), 1) << GrabGetLastError(c.h);
    ASSERT_TRUE(WaitUntil([&] { return c.idle(); }));
    // The capture's own failure waits for the host through polls and other successful calls.
    EXPECT_EQ(GrabSetRecordCursor(c.h, 0), 1);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_CODEC);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_CODEC);
    GrabGetFrameCount(c.h);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_NONE) << "once read, the next call clears it";
    ASSERT_TRUE(WaitUntil([&] { return States(0).size() >= 3; }, 2s));
    EXPECT_EQ(States(0), (std::vector<int32_t>{1, 4, 8}));
    {
        std::lock_guard lock(g_sinks[0].mutex);
        EXPECT_EQ(g_sinks[0].errors, std::vector<int32_t>{GRAB_ERR_CODEC});
    }
    EXPECT_NE(access(output.c_str(), F_OK), 0) << "no output file";
    // Destroying the object removes the run's temporary files.
    GrabDestroyCapture(c.h);
    // Nulling the handle keeps the Capture destructor from destroying the same object again.
    c.h = nullptr;
    // rmdir succeeds only on an empty folder, which proves the temporary files were removed.
    EXPECT_EQ(rmdir(folder), 0) << "the temporary folder is left empty";
}

TEST(CaptureRun, ExitWhileCapturingDoesNotHang) {
#if defined(__SANITIZE_THREAD__)
    // Threads still running while the process exits are exactly what this sanitizer reports.
    GTEST_SKIP();
#endif
    Server(24);
    // The threadsafe style runs the death test in a fresh process, so the server and threads of
    // this process are not inherited in a half-copied state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At one frame per minute, the capture thread spends the child's life waiting. The child must
    // still exit with code 0 instead of hanging.
    EXPECT_EXIT(
        {
            GrabCapture h = GrabCreateCaptureA(nullptr);
            GrabSetOutput(h, GRAB_OUTPUT_NONE);
            GrabSetVideoCallback(h, OnFrame, 0, 0);
            GrabSetCaptureFrameRate(h, 1, 1, GRAB_UNIT_MINUTE);
            if (GrabStartCapture(h) != 1)
                std::exit(3);
            std::this_thread::sleep_for(200ms);
            std::exit(0);  // the library's unload ends the capture
        },
        testing::ExitedWithCode(0), "");
}

// No frames may come without events; each of 5 events gives one frame. The extra 200 ms wait after
// the sixth frame shows that no surplus frame follows, and the counters must agree at 6 frames and
// 0 dropped.
TEST(CaptureRun, EventModeTakesExactlyOneFramePerEvent) {
    Server(24);
    Capture c;
    ASSERT_EQ(GrabSetCaptureMode(c.h, GRAB_CAPTURE_MODE_ON_EVENT), 1);
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(c.h) == GRAB_STATE_CAPTURING; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Frames(0), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(GrabCaptureEvent(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 5; }));
    // A pause and resume is no event.
    ASSERT_EQ(GrabPauseCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(c.h) == GRAB_STATE_PAUSED; }));
    ASSERT_EQ(GrabResumeCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(c.h) == GRAB_STATE_CAPTURING; }));
    ASSERT_EQ(GrabCaptureEvent(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 6; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Frames(0), 6);
    EXPECT_EQ(GrabGetFrameCount(c.h), 6);
    EXPECT_EQ(GrabGetDroppedFrameCount(c.h), 0);
    ASSERT_TRUE(c.stopAndWait());
}

// The first frame comes at once, and the next would be a minute away. Pause and stop must cut that
// wait short, within 3 seconds in all.
TEST(CaptureRun, LongFrameWaitsGiveWayToPauseAndStop) {
    Server(24);
    Capture c;
    ASSERT_EQ(GrabSetCaptureFrameRate(c.h, 1, 1, GRAB_UNIT_MINUTE), 1);
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(GrabPauseCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return GrabGetCaptureState(c.h) == GRAB_STATE_PAUSED; }, 2s));
    ASSERT_TRUE(c.stopAndWait());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(GrabGetFrameCount(c.h), 1);
    EXPECT_EQ(GrabGetMediaLength(c.h), 58824);  // 1 slot at 0.017 frames per second
}

TEST(CaptureRun, StatisticsAndEffectiveRate) {
    Server(24);
    Capture c;
    ASSERT_EQ(GrabSetCaptureFrameRate(c.h, 10, 1, 1), 1);
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return GrabGetFrameCount(c.h) >= 25; }));
    ASSERT_TRUE(c.stopAndWait());
    const int32_t slots = GrabGetFrameCount(c.h);
    // At 10 frames per second each slot adds 100 to the media length, so it is in milliseconds.
    EXPECT_EQ(GrabGetMediaLength(c.h), slots * 100);
    // Every slot either delivered a frame to the callback or counts as dropped.
    EXPECT_EQ(slots, Frames(0) + GrabGetDroppedFrameCount(c.h));
    const float rate = GrabGetEffectiveFrameRate(c.h);
    EXPECT_GT(rate, 5.0f);
    EXPECT_LE(rate, 10.5f);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(GrabGetEffectiveFrameRate(c.h), rate) << "kept after the capture";
}

TEST(CaptureRun, OptimalFrameRateIsMeasured) {
    Server(24);
    Capture c;
    ASSERT_EQ(GrabSetOptimalCaptureFrameRate(c.h, 1), 1);
    // The frame rate is measured during the run and then read back as count, per and unit; the
    // count must fall between 1 and 15 per 1 of unit 1.
    ASSERT_EQ(GrabSetBoostPriority(c.h, 1), 1);  // best effort: never a reason to fail
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 1; }));
    ASSERT_TRUE(c.stopAndWait());
    int32_t count = 0, per = 0, unit = 0;
    ASSERT_EQ(GrabGetCaptureFrameRate(c.h, &count, &per, &unit), 1);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 15);
    EXPECT_EQ(per, 1);
    EXPECT_EQ(unit, 1);
}

TEST(CaptureRun, RepeatModesFollowTheScreenOnlyWhenAsked) {
    X11Canvas canvas(Server(24).display());
    canvas.fill(0, 0, 640, 480, 0, 0, 0);
    // The pointer sits outside the 320 × 240 region.
    canvas.warpPointer(600, 450);
    const GrabRect region{0, 0, 320, 240};
    auto centre = [] {
        std::lock_guard lock(g_sinks[0].mutex);
        return FrameColour(g_sinks[0], 160, 120).r;
    };

    // Mode 2: the frame repeats the last grab until a capture event.
    {
        Capture c;
        ASSERT_EQ(GrabSetInput(c.h, GRAB_INPUT_REGION, 0, &region), 1);
        ASSERT_EQ(GrabSetCaptureMode(c.h, GRAB_CAPTURE_MODE_EVENT_REGRAB), 1);
        ASSERT_EQ(GrabStartCapture(c.h), 1);
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 2; }));
        // Frames keep coming after the red fill, but they must repeat the black grab until an
        // event asks for a new one.
        canvas.fill(0, 0, 320, 240, 0xFF, 0, 0);
        const int seen = Frames(0);
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= seen + 4; }));
        EXPECT_EQ(centre(), 0) << "no re-grab without an event";
        ASSERT_EQ(GrabCaptureEvent(c.h), 1);
        EXPECT_TRUE(WaitUntil([&] { return centre() == 0xFF; }, 3s));
        ASSERT_TRUE(c.stopAndWait());
    }
    // Mode 1: a change under the strips through the cursor (or the centre) is picked up by itself.
    {
        canvas.fill(0, 0, 640, 480, 0, 0, 0);
        Capture c;
        ASSERT_EQ(GrabSetInput(c.h, GRAB_INPUT_REGION, 0, &region), 1);
        ASSERT_EQ(GrabSetCaptureMode(c.h, GRAB_CAPTURE_MODE_CHANGES), 1);
        ASSERT_EQ(GrabStartCapture(c.h), 1);
        ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 2; }));
        EXPECT_EQ(centre(), 0);
        // The green fill covers the region's centre, which the change mode watches, so it must
        // reach the frames without any event.
        canvas.fill(0, 0, 320, 240, 0, 0xFF, 0);
        EXPECT_TRUE(WaitUntil(
            [&] {
                std::lock_guard lock(g_sinks[0].mutex);
                return FrameColour(g_sinks[0], 160, 120).g == 0xFF;
            },
            3s));
        ASSERT_TRUE(c.stopAndWait());
    }
}

TEST(CaptureRun, PaletteChangeRebuildsTheColourTable) {
    X11Canvas canvas(Server(8).display());
    // A writable palette cell lets the colour change while the pixels stay the same.
    const uint32_t cell = canvas.allocWritableCell();
    canvas.storeColour(cell, 0xFF, 0, 0);
    canvas.fillPixel(0, 0, 640, 480, cell);
    canvas.warpPointer(630, 470);
    Capture c;
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 2; }));
    auto centre = [] {
        std::lock_guard lock(g_sinks[0].mutex);
        return FrameColour(g_sinks[0], 160, 120);
    };
    EXPECT_EQ(centre().r, 0xFF);
    canvas.storeColour(cell, 0, 0, 0xFF);
    const int seen = Frames(0);
    // Several frames after the palette change must still show the old red table.
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= seen + 3; }));
    EXPECT_EQ(centre().r, 0xFF) << "the table is kept until the host reports the change";
    ASSERT_EQ(GrabPaletteChanged(c.h), 1);
    // Only after GrabPaletteChanged may the frames show blue.
    EXPECT_TRUE(WaitUntil([&] { return centre().b == 0xFF && centre().r == 0; }, 3s));
    ASSERT_TRUE(c.stopAndWait());
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_NONE);
}

TEST(CaptureRun, RectangleFlashesOutsideTheAreaUnlessHidden) {
    X11Canvas canvas(Server(24).display());
    canvas.fill(0, 0, 640, 480, 0, 0, 0);
    canvas.warpPointer(630, 470);
    // Sink 0 records the watched capture and sink 1 the watcher. The watcher grabs the whole
    // screen 60 times a second with its own rectangle hidden, so it sees only the watched
    // capture's rectangle. Both captures stop before sink 1 is read.
    for (const int hide : {0, 1}) {
        SCOPED_TRACE(hide ? "hidden" : "shown");
        Capture watched(0);
        const GrabRect region{100, 100, 300, 250};
        ASSERT_EQ(GrabSetInput(watched.h, GRAB_INPUT_REGION, 0, &region), 1);
        ASSERT_EQ(GrabSetHideCaptureRectangle(watched.h, hide), 1);
        Capture watcher(1);
        ASSERT_EQ(GrabSetInput(watcher.h, GRAB_INPUT_SCREEN, 0, nullptr), 1);
        ASSERT_EQ(GrabSetHideCaptureRectangle(watcher.h, 1), 1);
        ASSERT_EQ(GrabSetCaptureFrameRate(watcher.h, 60, 1, 1), 1);
        ASSERT_EQ(GrabStartCapture(watched.h), 1);
        ASSERT_EQ(GrabStartCapture(watcher.h), 1);
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(watcher.stopAndWait());
        ASSERT_TRUE(watched.stopAndWait());
        std::lock_guard lock(g_sinks[1].mutex);
        EXPECT_GT(g_sinks[1].frames, 20);
        if (hide) {
            // A hidden rectangle must never light the band. A shown one must appear in at least
            // one frame, yet never inside the region.
            EXPECT_EQ(g_sinks[1].bandLit, 0);
        } else {
            EXPECT_GT(g_sinks[1].bandLit, 0);
        }
        EXPECT_EQ(g_sinks[1].insideLit, 0);
    }
}

TEST(CaptureRun, CursorChangesReachTheFrames) {
    X11Canvas canvas(Server(24).display());
    canvas.fill(0, 0, 640, 480, 0x80, 0x80, 0x80);
    canvas.setRootCursor(68);  // the left pointer
    canvas.warpPointer(100, 100);
    Capture c;
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    auto cursorShape = [] {
        std::lock_guard lock(g_sinks[0].mutex);
        return g_sinks[0].cursor ? g_sinks[0].cursorPixels : std::vector<uint32_t>{};
    };
    // Waits for the first frame that carries a cursor image, so that a shape to compare with
    // exists.
    ASSERT_TRUE(WaitUntil([&] { return !cursorShape().empty(); }));
    const std::vector<uint32_t> before = cursorShape();
    canvas.setRootCursor(150);  // the watch
    // The new root cursor must change the frames' cursor pixels within 3 seconds.
    EXPECT_TRUE(WaitUntil([&] { return !cursorShape().empty() && cursorShape() != before; }, 3s));
    // Out of the area: no cursor for the callback.
    canvas.warpPointer(500, 400);
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(g_sinks[0].mutex);
            // The position is still reported while the cursor image is absent.
            return !g_sinks[0].cursor && g_sinks[0].cursorX == 500;
        },
        3s));
    ASSERT_TRUE(c.stopAndWait());
}

TEST(CaptureRun, ChangeModeNoticesKeyPresses) {
    X11Canvas canvas(Server(24).display());
    canvas.fill(0, 0, 640, 480, 0, 0, 0);
    canvas.warpPointer(630, 470);  // outside: the strips run through the area's centre
    Capture c;
    const GrabRect region{0, 0, 320, 240};
    ASSERT_EQ(GrabSetInput(c.h, GRAB_INPUT_REGION, 0, &region), 1);
    ASSERT_EQ(GrabSetCaptureMode(c.h, GRAB_CAPTURE_MODE_CHANGES), 1);
    ASSERT_EQ(GrabStartCapture(c.h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 2; }));
    auto corner = [] {
        std::lock_guard lock(g_sinks[0].mutex);
        return FrameColour(g_sinks[0], 20, 20).r;
    };
    // The 30 × 30 patch at (10, 10) lies away from the centre strips. At least six later frames
    // must still show black there.
    canvas.fill(10, 10, 30, 30, 0xFF, 0, 0);  // away from the strips
    const int seen = Frames(0);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= seen + 6; }));
    EXPECT_EQ(corner(), 0) << "a change off the strips goes unnoticed";
    // Holding the key for 150 ms before release gives the capture time to see the press.
    canvas.fakeKey(38, true);
    std::this_thread::sleep_for(150ms);
    canvas.fakeKey(38, false);
    EXPECT_TRUE(WaitUntil([&] { return corner() == 0xFF; }, 3s)) << "a key press brings a refresh";
    ASSERT_TRUE(c.stopAndWait());
}

// Created on the heap so the handle can be destroyed directly and the wrapper deleted afterwards,
// with its handle nulled.
TEST(CaptureRun, DestroyDuringCaptureEndsItSilently) {
    Server(24);
    Capture* c = new Capture;
    ASSERT_EQ(GrabStartCapture(c->h), 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0) >= 1; }));
    GrabCapture h = c->h;
    ASSERT_EQ(GrabDestroyCapture(h), 1);
    c->h = nullptr;
    delete c;
    // Destroying a running capture must not report finishing or idle through the state callback.
    const auto states = States(0);
    EXPECT_EQ(std::count(states.begin(), states.end(), GRAB_STATE_FINISHING), 0);
    EXPECT_EQ(std::count(states.begin(), states.end(), GRAB_STATE_IDLE), 0);
    // Queries on the destroyed handle report idle and a parameter error.
    EXPECT_EQ(GrabGetCaptureState(h), GRAB_STATE_IDLE);
    EXPECT_EQ(GrabGetLastError(h), GRAB_ERR_PARAMETER);
}

TEST(CaptureRun, LostDisplayEndsTheCaptureWithResourceErrorAndNoFile) {
    struct Case {
        const char* what;
        int32_t mode;
        bool file;
        bool hostBusy;  // other calls while the capture ends must not hide its failure
    } cases[] = {
        {"continuous, host polls", GRAB_CAPTURE_MODE_CONTINUOUS, false, false},
        {"continuous, host busy", GRAB_CAPTURE_MODE_CONTINUOUS, false, true},
        {"continuous into a file", GRAB_CAPTURE_MODE_CONTINUOUS, true, false},
        {"changes into a file", GRAB_CAPTURE_MODE_CHANGES, true, false},
        {"repeats into a file", GRAB_CAPTURE_MODE_EVENT_REGRAB, true, true},
        {"on events into a file", GRAB_CAPTURE_MODE_ON_EVENT, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets its own server, so that destroying it ends only that case's display.
        auto server = std::make_unique<XvfbServer>(320, 240, 24);
        TempFolder folder("framecap-lost");
        const std::string output = folder.file("out.avi");
        Capture c;
        ASSERT_EQ(GrabSetDisplayNameA(c.h, server->display().c_str()), 1);
        ASSERT_EQ(GrabSetCaptureMode(c.h, k.mode), 1);
        if (k.file) {
            ASSERT_EQ(GrabSetOutput(c.h, GRAB_OUTPUT_AVI), 1);
            ASSERT_EQ(GrabSetFileNameA(c.h, output.c_str()), 1);
            ASSERT_EQ(GrabSetTempFolderA(c.h, folder.path().c_str(), "t"), 1);
            ASSERT_EQ(GrabSetAviVideoCodec(c.h, GRAB_FOURCC('M', 'S', 'V', 'C')), 1);
        }
        ASSERT_EQ(GrabStartCapture(c.h), 1) << GrabGetLastError(c.h);
        // In event mode, the frames the test waits for come only from the events sent here.
        ASSERT_TRUE(WaitUntil([&] {
            if (k.mode == GRAB_CAPTURE_MODE_ON_EVENT)
                GrabCaptureEvent(c.h);
            return Frames(0) >= 2;
        }));
        // Destroying the server takes the display away from the running capture.
        server.reset();
        // A capture that went on recording its last picture is stopped, and must still not succeed.
        if (!WaitUntil([&] { return c.idle() || (k.hostBusy && !GrabSetRecordCursor(c.h, 1)); }, 3s) ||
            !WaitUntil([&] { return c.idle(); }, 3s)) {
            ADD_FAILURE() << "the capture did not end by itself";
            ASSERT_TRUE(c.stopAndWait());
        }
        // Whatever the mode or output, the lost display must end as a resource error. States must
        // run 1, 2, 4, 8, without the 17 of a stop, and exactly one error callback must arrive.
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_RESOURCE);
        ASSERT_TRUE(WaitUntil([&] { return States(0).size() >= 4; }, 2s));
        EXPECT_EQ(States(0), (std::vector<int32_t>{1, 2, 4, 8}));
        {
            std::lock_guard lock(g_sinks[0].mutex);
            EXPECT_EQ(g_sinks[0].errors, std::vector<int32_t>{GRAB_ERR_RESOURCE});
        }
        // No file may be left under the output name.
        EXPECT_NE(access(output.c_str(), F_OK), 0) << "no file under the output name";
    }
}

}  // namespace

// Records a private recording display for a while, as a recording does (30 frames per second, MS Video 1,
// the whole screen), while a client keeps its picture moving, with the recording window's live view
// feeding it about 10 pictures a second or not at all; prints the frame slots, the dropped ones and the
// live view's pictures.
// Usage: recording_display_bench <seconds> <live view: 0|1> [width height]
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <QGuiApplication>

#include "framecap.h"
#include "live_view_feed.h"
#include "private_display.h"
#include "segment_capture.h"

namespace {

// Paints moving bands over the display, 30 times a second, until told to stop.
void Animate(const std::string& display, int width, int height, const std::atomic<bool>& stop) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {s->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    for (uint32_t frame = 0; !stop; ++frame) {
        for (int band = 0; band < 8; ++band) {
            const uint32_t colour = (frame * 2654435761u + band * 40503u) & 0xFFFFFF;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t r{static_cast<int16_t>((frame * 7 + band * width / 8) % width), 0,
                                    static_cast<uint16_t>(width / 8), static_cast<uint16_t>(height)};
            xcb_poly_fill_rectangle(c, w, gc, 1, &r);
        }
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    xcb_disconnect(c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s <seconds> <live view: 0|1> [width height]\n", argv[0]);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const bool live = std::atoi(argv[2]) != 0;
    const int width = argc == 5 ? std::atoi(argv[3]) : 1280, height = argc == 5 ? std::atoi(argv[4]) : 720;
    // The live view scales with Qt's image code; no window is opened.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    slidora::PrivateDisplay display({width, height});
    std::atomic<bool> stop{false};
    std::thread painter(Animate, display.name(), width, height, std::cref(stop));
    const std::string file = "/tmp/recording-display-bench-" + std::to_string(getpid()) + ".avi";
    int frames = 0, dropped = 0, views = 0;
    {
        slidora::SegmentCapture capture(display.name());
        if (!capture.start(file, std::nullopt)) {
            std::fprintf(stderr, "the capture did not start: error %d\n", capture.lastError());
            return 1;
        }
        std::unique_ptr<slidora::LiveViewFeed> view;
        if (live) {
            view = std::make_unique<slidora::LiveViewFeed>(display.name(), 100);
            view->setBox(QSize(640, 360));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (view)
                view->take();  // as the recording window takes each picture
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (view)
            views = view->made();
        frames = capture.frameCount();
        dropped = capture.droppedFrameCount();
        capture.stop();
        capture.waitIdle(30000);
    }
    stop = true;
    painter.join();
    std::remove(file.c_str());
    std::printf("%d %d %d\n", frames, dropped, views);
    return 0;
}

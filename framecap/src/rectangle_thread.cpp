// The rectangle thread: samples the cursor for the capture thread, flashes the area's outline, watches
// key presses for mode 1's change check, and notices a lost display while nothing else talks to it.

#include <cstring>
#include <memory>
#include <thread>

#include "capture_run.h"
#include "thread_priority.h"
#include "x11/display.h"

namespace slidora::framecap {

void CaptureRun::pressDetection(XConnection& x, KeySnapshot& snapshot) {
    uint8_t keys[36] = {};
    Point p;
    uint16_t buttons = 0;
    if (!x.keymap(keys) || !x.queryPointer(p, nullptr, &buttons))
        return;
    // Buttons 1-5 sit in bits 8-12 of the pointer's mask.
    keys[32] = uint8_t(buttons >> 8);
    if (!snapshot.taken) {
        std::memcpy(snapshot.keys, keys, sizeof keys);
        snapshot.taken = true;
        return;
    }
    bool pressed = false;
    for (size_t i = 0; i < sizeof keys; ++i)
        if (keys[i] & ~snapshot.keys[i])
            pressed = true;
    if (pressed) {
        {
            std::lock_guard lock(keyLock_);
            keyActivity_ = true;
        }
        std::memcpy(snapshot.keys, keys, sizeof keys);
    }
}

void CaptureRun::rectangleMain() {
    SetThreadNice(-10);
    XConnection x(displayName_);
    std::unique_ptr<RectangleFlasher> flasher;
    if (!props_.hideCaptureRectangle)
        flasher = std::make_unique<RectangleFlasher>(x);
    KeySnapshot snapshot;
    uint32_t lastFlash = TickCountMs() - 1000;
    while (!rectangleQuit_ && x.ok()) {
        Point p;
        if (request_ != kNoRequest) {
            rectangleWake_.waitFor(500);
            if (x.queryPointer(p))
                storeCursorPoint(p);
            continue;
        }
        if (captureMode_ == GRAB_CAPTURE_MODE_CHANGES)
            pressDetection(x, snapshot);
        if (flasher && TickCountMs() - lastFlash > 120) {
            flasher->draw(area_);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            flasher->draw(area_);
            lastFlash = TickCountMs();
        }
        rectangleWake_.waitFor(40);
        if (x.queryPointer(p))
            storeCursorPoint(p);
    }
    // The one connection that speaks to the server all the time: its loss ends the capture in every mode,
    // also while it waits for an event or a resume.
    if (!rectangleQuit_) {
        displayLost_ = 1;
        frameEvent_.set();
        resumeEvent_.set();
        wakeEvent_.set();
    }
}

}  // namespace slidora::framecap

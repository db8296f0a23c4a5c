// The capture thread: from its start through the frame loop (requests, grabs, cursor, callback, file) to
// the end sequence, and the file's completion at a stop.

#include <thread>

#include "capture_run.h"
#include "x11/display.h"

// Last: Xlib's macros (None, Status) would clash with names above.
#include <X11/extensions/Xfixes.h>

namespace slidora::framecap {

// What the capture thread keeps about the cursor between frames.
struct CursorState {
    CursorImage image;
    bool known = false;                     // image holds the current cursor
    std::vector<unsigned long> longPixels;  // the image as XFixesCursorImage carries it
    XFixesCursorImage fixes{};
};

void CaptureRun::captureMain() {
    captureThreadId_ = std::this_thread::get_id();
    auto cursor = std::make_unique<CursorState>();
    std::unique_ptr<XConnection> x;
    std::unique_ptr<ImageSource> source;
    try {
        setState(GRAB_STATE_STARTING);
        x = std::make_unique<XConnection>(displayName_);
        if (!x->ok()) {
            fail(GRAB_ERR_RESOURCE);
        } else {
            source = std::make_unique<ImageSource>(*x, area_.width, area_.height);
            captureLoop(*x, *source, *cursor);
        }
    } catch (...) {
        fail(GRAB_ERR_RESOURCE);
    }
    // The grab segment goes before its connection, and both before the end sequence waits for the others.
    inPlace_ = nullptr;
    source.reset();
    x.reset();
    endSequence();
}

// Everything before the first frame: format, first grab, measured rate, sound recorder, file, refresh
// copy and strips; then the state goes to capturing. false after a failure.
bool CaptureRun::startGrabbing(XConnection& x, ImageSource& source, CursorState& cursor) {
    if (!buildFrameFormat(x) || !source.grab(area_, area_.x, area_.y, pixels_, frame_)) {
        fail(GRAB_ERR_RESOURCE);
        return false;
    }
    if (props_.optimalCaptureFrameRate && !measureOptimalRate(x, source, cursor))
        return false;

    if (props_.audioSource != GRAB_AUDIO_NONE && output_ == GRAB_OUTPUT_AVI) {
        if (!file_) {
            fail(GRAB_ERR_RESOURCE);
            return false;
        }
        if (props_.audioSource == GRAB_AUDIO_APPLICATION)
            props_.audioCaptureDevice = kApplicationAudioDevice;
        int32_t error = GRAB_ERR_NONE;
        auto recorder = file_->createAudioRecorder(owner_.statistics.mediaLength, error);
        if (!recorder) {
            fail(error ? error : GRAB_ERR_RESOURCE);
            return false;
        }
        recorder->setMute(props_.muteAudio != 0);
        std::lock_guard lock(recorderLock_);
        recorder_ = std::move(recorder);
    }
    if (output_ == GRAB_OUTPUT_AVI) {
        if (!file_) {
            fail(GRAB_ERR_RESOURCE);
            return false;
        }
        if (const int32_t error = file_->create(frame_.format(), props_.fileRate())) {
            fail(error);
            return false;
        }
    }

    rate_ = props_.captureRate();
    if (UsesRefreshCopy(captureMode_)) {
        std::lock_guard lock(refreshLock_);
        refresh_ = frame_;
        fullRefresh_ = true;
    }
    if (captureMode_ == GRAB_CAPTURE_MODE_CHANGES)
        strips_ = std::make_unique<ChangeStrips>(frame_, area_);

    setState(GRAB_STATE_CAPTURING);
    setBoost(props_.boostPriority != 0);
    {
        std::lock_guard lock(recorderLock_);
        if (recorder_)
            recorder_->start();
    }
    return true;
}

void CaptureRun::captureLoop(XConnection& x, ImageSource& source, CursorState& cursor) {
    if (!startGrabbing(x, source, cursor))
        return;
    const bool usesRefresh = UsesRefreshCopy(captureMode_);
    const int32_t period = FramePeriodMs(rate_);
    EffectiveRate effective(rate_);
    FrameTimer timer(uint32_t(period > 0 ? period : 1), TickCountMs(), int64_t(1000) * rate_.unit * rate_.per,
                     rate_.count);

    for (;;) {
        if (captureMode_ == GRAB_CAPTURE_MODE_ON_EVENT) {
            // One frame per capture event; a request or a lost display cuts the wait short.
            while (pendingEvents_ == 0 && request_ == kNoRequest && !displayLost_)
                frameEvent_.wait();
            if (request_ == kNoRequest && !displayLost_)
                --pendingEvents_;
        }
        // Modes that repeat a copy would otherwise go on recording the last picture of a gone display.
        if (displayLost_) {
            fail(GRAB_ERR_RESOURCE);
            releaseFile();
            return;
        }
        if (const int32_t request = request_; request != kNoRequest) {
            const AfterRequest next = takeRequest(request, timer);
            if (next == AfterRequest::End)
                return;
            if (next == AfterRequest::Wait)
                continue;
        }
        if (captureMode_ == GRAB_CAPTURE_MODE_EVENT_REGRAB && captureEventFlag_.exchange(0))
            requestFullRefresh();
        if (captureMode_ == GRAB_CAPTURE_MODE_CHANGES) {
            bool changed = false;
            if (!changeCheck(source, changed)) {
                fail(GRAB_ERR_RESOURCE);
                releaseFile();
                return;
            }
            if (changed)
                requestRefresh();
        }
        if (paletteChanged_ && framePosition_ > 0 && !rebuildFormat(x))
            return;
        if (!fillFrame(source)) {
            fail(GRAB_ERR_RESOURCE);
            releaseFile();
            return;
        }
        bool cursorFound = false;
        const bool callbackWantsCursor = callbacks_.video && callbacks_.videoCursor;
        if (props_.recordCursor || usesRefresh || callbackWantsCursor)
            lookUpAndDrawCursor(x, cursor, cursorFound);
        deliverFrame(x, cursor, cursorFound);
        if (output_ == GRAB_OUTPUT_AVI) {
            if (file_->writeFrame(framePosition_, currentBits(), frame_.imageSize(), inPlace_ != nullptr)) {
                fail(GRAB_ERR_AVI_WRITE);
                releaseFile();
                return;
            }
            framesWritten_ = true;
            lastSkip_ = 0;
        }
        ++capturedFrames_;
        ++framePosition_;
        updateStatistics();
        if (captureMode_ == GRAB_CAPTURE_MODE_ON_EVENT)
            continue;

        const TimerStep step = timer.next(TickCountMs());
        if (step.kind == WaitKind::Wake)
            wakeEvent_.waitFor(step.waitMs);
        else if (step.kind == WaitKind::Sleep)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.waitMs));
        if (step.skipped > 0) {
            dropped_ += step.skipped;
            framePosition_ += step.skipped;
            lastSkip_ = step.skipped;
            updateStatistics();
        }
        if (effective.update(framePosition_, capturedFrames_))
            owner_.statistics.effectiveRate = effective.value();
    }
}

// A stop completes the file, an abort discards it, a pause waits for the resume (or for what ends it).
CaptureRun::AfterRequest CaptureRun::takeRequest(int32_t request, FrameTimer& timer) {
    setBoost(false);
    if (request == kStop) {
        refreshQuit_ = 1;
        stopRecorder();
        setState(GRAB_STATE_STOPPING);
        if (output_ == GRAB_OUTPUT_AVI)
            completeRecording();
        return AfterRequest::End;
    }
    if (request == kAbort) {
        refreshQuit_ = 1;
        framesWritten_ = false;
        stopRecorder();
        releaseFile();
        return AfterRequest::End;
    }
    {
        std::lock_guard lock(recorderLock_);
        if (recorder_)
            recorder_->pause();
    }
    setState(GRAB_STATE_PAUSED);
    // A wake-up left over from an earlier stop signal is no resume.
    while (request_ == kPause && !displayLost_)
        resumeEvent_.wait();
    if (request_ != kNoRequest || displayLost_)
        return AfterRequest::Wait;
    requestFullRefresh();
    timer.restart(TickCountMs());
    setBoost(props_.boostPriority != 0);
    {
        std::lock_guard lock(recorderLock_);
        if (recorder_)
            recorder_->resume();
    }
    setState(GRAB_STATE_CAPTURING);
    // In event mode a pause is no reason for a frame: wait for the next event.
    return captureMode_ == GRAB_CAPTURE_MODE_ON_EVENT ? AfterRequest::Wait : AfterRequest::Grab;
}

// The frame to the host's video callback, with the cursor when it asked for it.
void CaptureRun::deliverFrame(XConnection& x, CursorState& cursor, bool cursorFound) {
    GrabVideoCallback callback = callbacks_.video;
    if (!callback)
        return;
    GrabFrameInfo info{};
    info.deviceContext = x.get();
    info.bitmap = &frame_;
    info.palette = pixels_ == ScreenPixels::Indexed8 ? x.screen()->default_colormap : 0;
    info.format = frame_.info();
    info.bits = frame_.bits();
    if (callbacks_.videoCursor) {
        const Point p = cursorPoint();
        info.cursorX = p.x - area_.x;
        info.cursorY = p.y - area_.y;
        if (cursorFound) {
            const CursorImage& c = cursor.image;
            cursor.longPixels.assign(c.argb.begin(), c.argb.end());
            cursor.fixes = XFixesCursorImage{};
            cursor.fixes.x = short(p.x);
            cursor.fixes.y = short(p.y);
            cursor.fixes.width = (unsigned short)c.width;
            cursor.fixes.height = (unsigned short)c.height;
            cursor.fixes.xhot = (unsigned short)c.hotX;
            cursor.fixes.yhot = (unsigned short)c.hotY;
            cursor.fixes.cursor_serial = c.serial;
            cursor.fixes.pixels = cursor.longPixels.data();
            info.cursor = &cursor.fixes;
        }
    }
    callback(&info, callbacks_.videoUser);
}

bool CaptureRun::fillFrame(ImageSource& source) {
    if (captureMode_ == GRAB_CAPTURE_MODE_CONTINUOUS || captureMode_ == GRAB_CAPTURE_MODE_ON_EVENT) {
        // Only the file sees the frame: it takes the rows straight from the grab.
        if (output_ == GRAB_OUTPUT_AVI && !callbacks_.video) {
            bool failed = false;
            inPlace_ = source.grabInPlace(area_, pixels_, failed);
            if (inPlace_ || failed)
                return !failed;
        }
        return source.grab(area_, area_.x, area_.y, pixels_, frame_);
    }
    bool full;
    {
        std::lock_guard lock(refreshLock_);
        full = fullRefresh_;
    }
    if (full) {
        waitRefresh(requestRefresh());
    }
    std::lock_guard lock(refreshLock_);
    if (refreshFailed_)
        return false;
    if (refresh_.imageSize() == frame_.imageSize())
        frame_.copyPixelsFrom(refresh_);
    fullRefresh_ = false;
    return true;
}

void CaptureRun::lookUpAndDrawCursor(XConnection& x, CursorState& cursor, bool& found) {
    found = false;
    const Point p = cursorPoint();
    if (!Contains(area_, p))
        return;
    // The image is asked for only when the server says the cursor changed: one round trip less per frame.
    if (x.cursorMayHaveChanged() || !cursor.known)
        cursor.known = x.cursorImage(cursor.image);
    if (!cursor.known || cursor.image.width == 0 || cursor.image.height == 0)
        return;
    found = true;
    if (props_.recordCursor)
        frame_.blend(cursor.image.argb.data(), cursor.image.width, cursor.image.height,
                     p.x - area_.x - cursor.image.hotX, p.y - area_.y - cursor.image.hotY, inPlace_);
}

bool CaptureRun::measureOptimalRate(XConnection& x, ImageSource& source, CursorState& cursor) {
    props_.setCaptureRate({1, 1, 1});
    if (output_ == GRAB_OUTPUT_AVI) {
        if (const int32_t error = file_->create(frame_.format(), props_.fileRate())) {
            fail(error);
            return false;
        }
    }
    const uint32_t start = TickCountMs();
    uint32_t frames = 0, elapsed = 0;
    do {
        if (!source.grab(area_, area_.x, area_.y, pixels_, frame_)) {
            fail(GRAB_ERR_RESOURCE);
            releaseFile();
            return false;
        }
        if (props_.recordCursor) {
            bool found;
            lookUpAndDrawCursor(x, cursor, found);
        }
        if (output_ == GRAB_OUTPUT_AVI &&
            file_->writeFrame(int32_t(frames), frame_.bits(), frame_.imageSize(), false)) {
            fail(GRAB_ERR_AVI_WRITE);
            releaseFile();
            return false;
        }
        ++frames;
        elapsed = TickCountMs() - start;
    } while (elapsed < 1000 && request_ == kNoRequest);
    props_.setCaptureRate({OptimalFrameRate(frames, elapsed, captureMode_, frame_.bitCount()), 1, 1});
    releaseFile();
    return true;
}

void CaptureRun::completeRecording() {
    // A stream that ends in skipped slots gets the last frame again in the last of them, so players
    // hold the picture to the end instead of cutting the stream short.
    if (lastSkip_ > 0 && framesWritten_) {
        // The grab segment still holds the last frame: nothing is grabbed after it.
        if (file_->writeFrame(framePosition_ - 1, currentBits(), frame_.imageSize(), inPlace_ != nullptr)) {
            fail(GRAB_ERR_AVI_WRITE);
            releaseFile();
            return;
        }
    }
    AudioRecorder* recorder;
    {
        std::lock_guard lock(recorderLock_);
        recorder = recorder_.get();
    }
    if (const int32_t error = file_->complete(recorder, abort_))
        fail(error);
}

bool CaptureRun::buildFrameFormat(XConnection& x) {
    std::vector<GrabRgbQuad> colours;
    if (pixels_ == ScreenPixels::Indexed8) {
        auto table = x.colours();
        if (!table)
            return false;
        colours = std::move(*table);
    }
    frame_ = Frame(area_.width, area_.height, FrameBitCount(pixels_), colours);
    return true;
}

bool CaptureRun::rebuildFormat(XConnection& x) {
    paletteChanged_ = 0;
    if (!buildFrameFormat(x)) {
        fail(GRAB_ERR_RESOURCE);
        releaseFile();
        return false;
    }
    if (UsesRefreshCopy(captureMode_)) {
        std::lock_guard lock(refreshLock_);
        fullRefresh_ = true;
        refresh_ = frame_;
    }
    if (strips_)
        strips_->shapeFor(frame_, area_);
    if (output_ == GRAB_OUTPUT_AVI && file_->setFormat(framePosition_, frame_.format())) {
        fail(GRAB_ERR_AVI_WRITE);
        releaseFile();
        return false;
    }
    return true;
}

void CaptureRun::updateStatistics() {
    owner_.statistics.framePosition = framePosition_;
    owner_.statistics.capturedFrames = capturedFrames_;
    owner_.statistics.droppedFrames = dropped_;
    owner_.statistics.mediaLength = MediaLengthMs(framePosition_, props_.fileRate());
}

}  // namespace slidora::framecap

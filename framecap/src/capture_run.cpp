#include "capture_run.h"

#include <X11/extensions/Xfixes.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "x11/display.h"

namespace slidora::framecap {

namespace {

int64_t PackPoint(const Point& p) {
    return int64_t(uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y));
}
Point UnpackPoint(int64_t v) {
    return {int32_t(uint64_t(v) >> 32), int32_t(uint32_t(uint64_t(v)))};
}

// Thread priorities are a wish: an unprivileged process may not raise them, which is no error.
void SetThreadNice(int nice) {
    (void)setpriority(PRIO_PROCESS, pid_t(gettid()), nice);
}

int32_t RoundTo8(int32_t v) {
    return (v % 8 + 8) % 8 < 5 ? v - (v % 8 + 8) % 8 : v - (v % 8 + 8) % 8 + 8;
}

bool Contains(const Area& a, const Point& p) {
    return p.x >= a.x && p.x <= a.x + a.width && p.y >= a.y && p.y <= a.y + a.height;
}

std::optional<Area> Intersect(const Area& a, const Area& b) {
    const int32_t l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int32_t r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
    if (r <= l || btm <= t)
        return std::nullopt;
    return Area{l, t, r - l, btm - t};
}

Area Unite(const Area& a, const Area& b) {
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int32_t l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int32_t r = std::max(a.x + a.width, b.x + b.width), btm = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, btm - t};
}

}  // namespace

struct CaptureRun::Strips {
    int32_t width = 8;
    Frame newColumn, refColumn, newRow, refRow;
    int32_t column = 0;
    int32_t row = 0;

    // A column the area's height and a row its width, in the frame's format.
    void shapeFor(const Frame& frame, const Area& area) {
        const std::vector<GrabRgbQuad> colours(frame.colours(),
                                               frame.colours() + frame.info()->bmiHeader.biClrUsed);
        newColumn = Frame(width, area.height, frame.bitCount(), colours);
        refColumn = newColumn;
        newRow = Frame(area.width, width, frame.bitCount(), colours);
        refRow = newRow;
    }
};

// What the capture thread keeps about the cursor between frames.
struct CursorState {
    CursorImage image;
    bool known = false;                     // image holds the current cursor
    std::vector<unsigned long> longPixels;  // the image as XFixesCursorImage carries it
    XFixesCursorImage fixes{};
};

CaptureRun::CaptureRun(GrabCaptureObject& owner)
    : owner_(owner), props_(owner.properties), cursorPoint_(PackPoint({-1, -1})) {}

CaptureRun::~CaptureRun() {
    if (captureThread_.joinable())
        captureThread_.join();
    // Left over only when the preparation failed half-way.
    rectangleQuit_ = 1;
    rectangleWake_.set();
    if (rectangleThread_.joinable())
        rectangleThread_.join();
    {
        std::lock_guard lock(refreshLock_);
        refreshQuit_ = 1;
    }
    refreshCv_.notify_all();
    if (refreshThread_.joinable())
        refreshThread_.join();
    recorder_.reset();
    file_.reset();
}

int32_t CaptureRun::prepare(const GrabRect& requested, const std::string& displayName,
                            std::unique_ptr<CaptureFile> file, const OutputSettings& output) {
    owner_.statistics.zero();
    // The callbacks are fixed for the run: the last ones still fire after the object went idle, when the
    // host may already be setting new ones.
    callbacks_ = {props_.stateCallback,     props_.stateCallbackUser, props_.errorCallback,
                  props_.errorCallbackUser, props_.videoCallback,     props_.videoCallbackCursor,
                  props_.videoCallbackUser};
    captureMode_ = props_.captureMode;
    output_ = props_.output;
    outputSettings_ = output;
    displayName_ = displayName;
    file_ = std::move(file);
    {
        XConnection x(displayName_);
        if (!x.ok())
            return GRAB_ERR_RESOURCE;
        const auto pixels = x.pixels();
        if (!pixels)
            return GRAB_ERR_RESOURCE;
        pixels_ = *pixels;
        const auto area = CaptureArea(requested.left, requested.top, requested.right, requested.bottom,
                                      x.desktopBounds(), props_.roundFrameSize);
        if (!area)
            return GRAB_ERR_AREA;
        area_ = *area;
        Point p;
        if (x.queryPointer(p))
            storeCursorPoint(p);
    }
    try {
        if (captureMode_ == 1 || captureMode_ == 2)
            refreshThread_ = std::thread(&CaptureRun::refreshMain, this);
        rectangleThread_ = std::thread(&CaptureRun::rectangleMain, this);
        owner_.state = GRAB_STATE_STARTING;
        captureThread_ = std::thread(&CaptureRun::captureMain, this);
    } catch (const std::system_error&) {
        owner_.state = GRAB_STATE_IDLE;
        return GRAB_ERR_RESOURCE;
    }
    return GRAB_ERR_NONE;
}

// ---- Control (host's thread, object lock held) ----

void CaptureRun::pause() {
    // A pause never replaces a stop or abort that has not been taken up yet.
    int32_t none = kNoRequest;
    request_.compare_exchange_strong(none, kPause);
    frameEvent_.set();
    wakeEvent_.set();
}

void CaptureRun::resume() {
    int32_t pause = kPause;
    request_.compare_exchange_strong(pause, kNoRequest);
    resumeEvent_.set();
}

void CaptureRun::stop() {
    int32_t current = request_;
    while (current != kAbort && !request_.compare_exchange_weak(current, kStop)) {
    }
    rectangleQuit_ = 1;
    frameEvent_.set();
    resumeEvent_.set();
    wakeEvent_.set();
    rectangleWake_.set();
}

void CaptureRun::abort(bool silent) {
    abort_ = 1;
    if (silent)
        silentEnd_ = 1;
    rectangleQuit_ = 1;
    request_ = kAbort;
    frameEvent_.set();
    resumeEvent_.set();
    wakeEvent_.set();
    rectangleWake_.set();
}

void CaptureRun::captureEvent() {
    if (captureMode_ == 3) {
        ++pendingEvents_;
        frameEvent_.set();
    } else if (captureMode_ == 2) {
        captureEventFlag_ = 1;
    }
}

bool CaptureRun::waitEnded(uint32_t ms) {
    if (!captureThread_.joinable())
        return true;
    std::unique_lock lock(endedLock_);
    return endedCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_.load(); });
}

void CaptureRun::waitEnded() {
    if (!captureThread_.joinable())
        return;
    std::unique_lock lock(endedLock_);
    endedCv_.wait(lock, [this] { return ended_.load(); });
}

int32_t CaptureRun::submitAudio(int32_t reserved, uint32_t byteCount, const void* data, bool& recorderRuns) {
    std::lock_guard lock(recorderLock_);
    recorderRuns = recorder_ != nullptr && outputSettings_.audioSource == 2;
    if (!recorderRuns)
        return 0;
    return recorder_->submit(reserved, byteCount, data);
}

void CaptureRun::setMute(bool mute) {
    std::lock_guard lock(recorderLock_);
    if (recorder_)
        recorder_->setMute(mute);
}

// ---- Capture thread ----

void CaptureRun::setState(int32_t state) {
    owner_.state = state;
    if (silentEnd_ && (state == GRAB_STATE_FINISHING || state == GRAB_STATE_IDLE))
        return;
    if (GrabStateCallback callback = callbacks_.state)
        callback(state, callbacks_.stateUser);
}

void CaptureRun::fail(int32_t error) {
    runError_ = error;
    owner_.captureError = error;
}

Point CaptureRun::cursorPoint() const {
    return UnpackPoint(cursorPoint_.load());
}
void CaptureRun::storeCursorPoint(const Point& p) {
    cursorPoint_ = PackPoint(p);
}

void CaptureRun::setBoost(bool on) {
    if (on == boosted_)
        return;
    boosted_ = on;
    SetThreadNice(on ? -5 : 0);
    std::lock_guard lock(recorderLock_);
    if (recorder_)
        recorder_->setBoost(on);
}

void CaptureRun::releaseFile() {
    if (file_)
        file_->release();
}

void CaptureRun::stopRecorder() {
    AudioRecorder* recorder;
    {
        std::lock_guard lock(recorderLock_);
        recorder = recorder_.get();
    }
    // Only this thread destroys the recorder, so the pointer stays good without the lock.
    if (recorder)
        recorder->stop();
}

void CaptureRun::destroyRecorder() {
    std::unique_ptr<AudioRecorder> gone;
    {
        std::lock_guard lock(recorderLock_);
        gone = std::move(recorder_);
    }
}

void CaptureRun::updateStatistics() {
    owner_.statistics.framePosition = framePosition_;
    owner_.statistics.capturedFrames = capturedFrames_;
    owner_.statistics.droppedFrames = dropped_;
    owner_.statistics.mediaLength = MediaLengthMs(framePosition_, props_.fileRate());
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

uint64_t CaptureRun::requestRefresh() {
    uint64_t ticket;
    {
        std::lock_guard lock(refreshLock_);
        ticket = ++refreshRequested_;
    }
    refreshCv_.notify_all();
    return ticket;
}

void CaptureRun::waitRefresh(uint64_t ticket) {
    std::unique_lock lock(refreshLock_);
    refreshCv_.wait(lock, [&] { return refreshDone_ >= ticket || refreshQuit_; });
}

void CaptureRun::requestFullRefresh() {
    std::lock_guard lock(refreshLock_);
    fullRefresh_ = true;
}

bool CaptureRun::fillFrame(ImageSource& source) {
    if (captureMode_ == 0 || captureMode_ == 3) {
        // Only the file sees the frame: it takes the rows straight from the grab.
        if (output_ == 1 && !callbacks_.video) {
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

bool CaptureRun::changeCheck(ImageSource& source, bool& changed) {
    Strips& s = *strips_;
    changed = false;
    bool full;
    {
        std::lock_guard lock(refreshLock_);
        full = fullRefresh_;
    }
    if (!full) {
        if (!source.grab({s.column, area_.y, s.width, area_.height}, s.column, area_.y, pixels_, s.newColumn))
            return false;
        changed = std::memcmp(s.newColumn.bits(), s.refColumn.bits(), s.refColumn.imageSize()) != 0;
        if (!changed) {
            if (!source.grab({area_.x, s.row, area_.width, s.width}, area_.x, s.row, pixels_, s.newRow))
                return false;
            changed = std::memcmp(s.newRow.bits(), s.refRow.bits(), s.refRow.imageSize()) != 0;
        }
    }
    const Point p = cursorPoint();
    int32_t column = RoundTo8(p.x), row = RoundTo8(p.y);
    if (column < area_.x || column > area_.x + area_.width || row < area_.y || row > area_.y + area_.height) {
        column = area_.x + area_.width / 2;
        row = area_.y + area_.height / 2;
    }
    s.column = column;
    s.row = row;
    if (!source.grab({s.column, area_.y, s.width, area_.height}, s.column, area_.y, pixels_, s.refColumn) ||
        !source.grab({area_.x, s.row, area_.width, s.width}, area_.x, s.row, pixels_, s.refRow))
        return false;
    std::lock_guard lock(keyLock_);
    if (keyActivity_) {
        keyActivity_ = false;
        changed = true;
    }
    return true;
}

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

    // End sequence: every way out of the capture comes here.
    rectangleQuit_ = 1;
    rectangleWake_.set();
    if (refreshThread_.joinable()) {
        {
            std::lock_guard lock(refreshLock_);
            refreshQuit_ = 1;
        }
        refreshCv_.notify_all();
        refreshThread_.join();
    }
    setState(GRAB_STATE_FINISHING);
    strips_.reset();
    {
        std::lock_guard lock(refreshLock_);
        refresh_ = Frame();
    }
    stopRecorder();
    destroyRecorder();
    setBoost(false);
    inPlace_ = nullptr;
    source.reset();
    x.reset();
    if (rectangleThread_.joinable())
        rectangleThread_.join();
    // An abort during completion discards the recording, so it is never moved to the output name.
    if (output_ == 1 && framesWritten_ && !silentEnd_ && !abort_ && runError_ == GRAB_ERR_NONE && file_) {
        if (const int32_t error = file_->moveToOutput())
            fail(error);
    }
    const int32_t error = runError_;
    // Held for the next GrabGetLastError whatever the host calls meanwhile (a read during the capture
    // may already have taken it).
    if (error != GRAB_ERR_NONE)
        owner_.captureError = error;
    if (!silentEnd_ && error != GRAB_ERR_NONE)
        if (GrabErrorCallback callback = callbacks_.error)
            callback(error, callbacks_.errorUser);
    setState(GRAB_STATE_IDLE);
    {
        std::lock_guard lock(endedLock_);
        ended_ = true;
    }
    endedCv_.notify_all();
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
    if (output_ == 1) {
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
        if (output_ == 1 && file_->writeFrame(int32_t(frames), frame_.bits(), frame_.imageSize(), false)) {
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

void CaptureRun::captureLoop(XConnection& x, ImageSource& source, CursorState& cursor) {
    if (!buildFrameFormat(x) || !source.grab(area_, area_.x, area_.y, pixels_, frame_)) {
        fail(GRAB_ERR_RESOURCE);
        return;
    }
    const bool usesRefresh = captureMode_ == 1 || captureMode_ == 2;
    if (props_.optimalCaptureFrameRate && !measureOptimalRate(x, source, cursor))
        return;

    if (props_.audioSource != 0 && output_ == 1) {
        if (!file_) {
            fail(GRAB_ERR_RESOURCE);
            return;
        }
        if (props_.audioSource == 2)
            props_.audioCaptureDevice = -3;
        int32_t error = GRAB_ERR_NONE;
        auto recorder = file_->createAudioRecorder(owner_.statistics.mediaLength, error);
        if (!recorder) {
            fail(error ? error : GRAB_ERR_RESOURCE);
            return;
        }
        recorder->setMute(props_.muteAudio != 0);
        std::lock_guard lock(recorderLock_);
        recorder_ = std::move(recorder);
    }
    if (output_ == 1) {
        if (!file_) {
            fail(GRAB_ERR_RESOURCE);
            return;
        }
        if (const int32_t error = file_->create(frame_.format(), props_.fileRate())) {
            fail(error);
            return;
        }
    }

    rate_ = props_.captureRate();
    const int32_t period = FramePeriodMs(rate_);
    if (usesRefresh) {
        std::lock_guard lock(refreshLock_);
        refresh_ = frame_;
        fullRefresh_ = true;
    }
    if (captureMode_ == 1) {
        strips_ = std::make_unique<Strips>();
        strips_->width = frame_.bitCount() == 32 ? 2 : 8;
        strips_->shapeFor(frame_, area_);
        strips_->column = area_.x + area_.width / 2;
        strips_->row = area_.y + area_.height / 2;
    }
    EffectiveRate effective(rate_);

    setState(GRAB_STATE_CAPTURING);
    setBoost(props_.boostPriority != 0);
    {
        std::lock_guard lock(recorderLock_);
        if (recorder_)
            recorder_->start();
    }
    FrameTimer timer(uint32_t(period > 0 ? period : 1), TickCountMs(), int64_t(1000) * rate_.unit * rate_.per,
                     rate_.count);

    for (;;) {
        if (captureMode_ == 3) {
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
            setBoost(false);
            if (request == kStop) {
                refreshQuit_ = 1;
                stopRecorder();
                setState(GRAB_STATE_STOPPING);
                if (output_ == 1)
                    completeRecording();
                return;
            }
            if (request == kAbort) {
                refreshQuit_ = 1;
                framesWritten_ = false;
                stopRecorder();
                releaseFile();
                return;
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
                continue;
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
            if (captureMode_ == 3)
                continue;
        }
        if (captureMode_ == 2 && captureEventFlag_.exchange(0))
            requestFullRefresh();
        if (captureMode_ == 1) {
            bool changed = false;
            if (!changeCheck(source, changed)) {
                fail(GRAB_ERR_RESOURCE);
                releaseFile();
                return;
            }
            if (changed)
                requestRefresh();
        }
        if (captureMode_ == 2) {
            // Mode 2 repeats the last grab until an event asks for a new one (the full refresh above).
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
        if (GrabVideoCallback callback = callbacks_.video) {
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
        if (output_ == 1) {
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
        if (captureMode_ == 3)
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

bool CaptureRun::rebuildFormat(XConnection& x) {
    paletteChanged_ = 0;
    if (!buildFrameFormat(x)) {
        fail(GRAB_ERR_RESOURCE);
        releaseFile();
        return false;
    }
    if (captureMode_ == 1 || captureMode_ == 2) {
        std::lock_guard lock(refreshLock_);
        fullRefresh_ = true;
        refresh_ = frame_;
    }
    if (strips_)
        strips_->shapeFor(frame_, area_);
    if (output_ == 1 && file_->setFormat(framePosition_, frame_.format())) {
        fail(GRAB_ERR_AVI_WRITE);
        releaseFile();
        return false;
    }
    return true;
}

// ---- Rectangle thread ----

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
        if (captureMode_ == 1)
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

// ---- Refresh thread ----

bool CaptureRun::doRefresh(XConnection& x, ImageSource& source) {
    if (refresh_.empty())
        return true;
    if (fullRefresh_ || captureMode_ == 2) {
        for (Area& h : history_)
            h = Area{};
        return source.grab(area_, area_.x, area_.y, pixels_, refresh_);
    }
    std::optional<Area> united;
    const xcb_window_t active = x.activeWindow();
    Point p;
    xcb_window_t under = 0;
    const auto activeRect = active ? x.windowRect(active) : std::nullopt;
    const auto underRect = x.queryPointer(p, &under) && under ? x.windowRect(under) : std::nullopt;
    if (activeRect && underRect)
        united = Intersect(Unite(*activeRect, *underRect), area_);
    if (!united) {
        for (Area& h : history_)
            h = Area{};
        return source.grab(area_, area_.x, area_.y, pixels_, refresh_);
    }
    for (int i = 3; i > 0; --i)
        history_[i] = history_[i - 1];
    history_[0] = *united;
    Area all{};
    for (const Area& h : history_)
        all = Unite(all, h);
    return all.width <= 0 || all.height <= 0 || source.grab(all, area_.x, area_.y, pixels_, refresh_);
}

void CaptureRun::refreshMain() {
    SetThreadNice(-5);
    XConnection x(displayName_);
    ImageSource source(x, area_.width, area_.height);
    std::unique_lock lock(refreshLock_);
    for (;;) {
        refreshCv_.wait(lock, [this] { return refreshQuit_ || refreshRequested_ > refreshDone_; });
        if (refreshQuit_)
            break;
        const uint64_t ticket = refreshRequested_;
        if (!doRefresh(x, source))
            refreshFailed_ = true;
        refreshDone_ = ticket;
        refreshCv_.notify_all();
    }
    refreshDone_ = refreshRequested_;
    refreshCv_.notify_all();
}

}  // namespace slidora::framecap

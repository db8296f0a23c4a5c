// A capture run's life: preparation inside GrabStartCapture, the control calls from the host's thread,
// the state and failure bookkeeping shared by the threads, and the end sequence that every capture goes
// through. The thread bodies live in capture_loop.cpp, rectangle_thread.cpp and refresh_thread.cpp.

#include "capture_run.h"

#include <system_error>

#include "thread_priority.h"
#include "x11/display.h"

namespace slidora::framecap {

namespace {

int64_t PackPoint(const Point& p) {
    return int64_t(uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y));
}
Point UnpackPoint(int64_t v) {
    return {int32_t(uint64_t(v) >> 32), int32_t(uint32_t(uint64_t(v)))};
}

}  // namespace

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
        if (UsesRefreshCopy(captureMode_))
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
    if (captureMode_ == GRAB_CAPTURE_MODE_ON_EVENT) {
        ++pendingEvents_;
        frameEvent_.set();
    } else if (captureMode_ == GRAB_CAPTURE_MODE_EVENT_REGRAB) {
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
    recorderRuns = recorder_ != nullptr && outputSettings_.audioSource == GRAB_AUDIO_APPLICATION;
    if (!recorderRuns)
        return 0;
    return recorder_->submit(reserved, byteCount, data);
}

void CaptureRun::setMute(bool mute) {
    std::lock_guard lock(recorderLock_);
    if (recorder_)
        recorder_->setMute(mute);
}

// ---- Shared by the threads ----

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

// ---- End of the capture thread ----

void CaptureRun::endSequence() {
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
    if (rectangleThread_.joinable())
        rectangleThread_.join();
    // An abort during completion discards the recording, so it is never moved to the output name.
    if (output_ == GRAB_OUTPUT_AVI && framesWritten_ && !silentEnd_ && !abort_ &&
        runError_ == GRAB_ERR_NONE && file_) {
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

}  // namespace slidora::framecap

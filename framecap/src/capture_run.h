#pragma once

// The working state of one capture and its threads: the capture thread (grabs, times and hands out
// frames), the rectangle thread (samples the cursor, watches key presses, flashes the area's outline)
// and, in capture modes 1 and 2, the refresh thread (keeps a copy of the screen up to date).
//
// Control calls come from the host's thread under the object lock and only set flags and events; the
// threads read the flags without that lock (they are atomic). The capture thread writes the object's
// state, statistics and the failure it holds for the next GrabGetLastError.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "area.h"
#include "capture_object.h"
#include "change_strips.h"
#include "event.h"
#include "frame.h"
#include "output_hooks.h"
#include "timing.h"

namespace slidora::framecap {

class XConnection;
class ImageSource;
class FrameTimer;
struct CursorState;

// Modes 1 and 2 record from the refresh thread's copy instead of grabbing every frame.
inline bool UsesRefreshCopy(int32_t captureMode) {
    return captureMode == GRAB_CAPTURE_MODE_CHANGES || captureMode == GRAB_CAPTURE_MODE_EVENT_REGRAB;
}

class CaptureRun {
  public:
    explicit CaptureRun(GrabCaptureObject& owner);
    ~CaptureRun();  // joins the threads; the capture file's destructor deletes its temporary files
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;

    // Inside GrabStartCapture, with the requested rectangle. Zeroes the statistics, shapes the area,
    // starts the threads and sets GRAB_STATE_STARTING. Returns 0 or the error code.
    int32_t prepare(const GrabRect& requested, const std::string& displayName,
                    std::unique_ptr<CaptureFile> file, const OutputSettings& output);

    void pause();
    void resume();
    void stop();
    void abort(bool silent);
    void captureEvent();
    void paletteChanged() { paletteChanged_ = 1; }
    // Bounded wait for the capture thread's end; true when it ended.
    bool waitEnded(uint32_t ms);
    void waitEnded();
    bool onCaptureThread() const { return std::this_thread::get_id() == captureThreadId_.load(); }
    bool ended() const { return ended_ || !captureThread_.joinable(); }

    // Host-thread access to the sound recorder while the capture runs.
    int32_t submitAudio(int32_t reserved, uint32_t byteCount, const void* data, bool& recorderRuns);
    void setMute(bool mute);

    const Area& area() const { return area_; }

  private:
    struct KeySnapshot {
        uint8_t keys[36] = {};  // key bits, then the pointer buttons
        bool taken = false;
    };
    // What a pending request leaves the frame loop to do.
    enum class AfterRequest { Grab, Wait, End };

    // The three thread bodies, one file each: capture_loop.cpp, rectangle_thread.cpp, refresh_thread.cpp.
    void captureMain();
    void rectangleMain();
    void refreshMain();

    // Capture thread (capture_loop.cpp).
    void captureLoop(XConnection& x, ImageSource& source, CursorState& cursor);
    bool startGrabbing(XConnection& x, ImageSource& source, CursorState& cursor);
    AfterRequest takeRequest(int32_t request, FrameTimer& timer);
    void deliverFrame(XConnection& x, CursorState& cursor, bool cursorFound);
    // Every way out of the capture thread ends here (capture_run.cpp).
    void endSequence();

    void setState(int32_t state);
    void fail(int32_t error);
    bool buildFrameFormat(XConnection& x);
    bool rebuildFormat(XConnection& x);
    bool measureOptimalRate(XConnection& x, ImageSource& source, CursorState& cursor);
    bool fillFrame(ImageSource& source);
    const uint8_t* currentBits() const { return inPlace_ ? inPlace_ : frame_.bits(); }
    void lookUpAndDrawCursor(XConnection& x, CursorState& cursor, bool& found);
    // false when the server fails a grab; changed tells whether the strips or a key press saw a change.
    bool changeCheck(ImageSource& source, bool& changed);
    void completeRecording();
    void requestFullRefresh();
    uint64_t requestRefresh();
    void waitRefresh(uint64_t ticket);
    bool doRefresh(XConnection& x, ImageSource& source);  // false when the server fails a grab
    void pressDetection(XConnection& x, KeySnapshot& snapshot);
    void updateStatistics();
    void setBoost(bool on);
    Point cursorPoint() const;
    void storeCursorPoint(const Point& p);
    void releaseFile();
    void stopRecorder();
    void destroyRecorder();

    struct Callbacks {
        GrabStateCallback state = nullptr;
        int32_t stateUser = 0;
        GrabErrorCallback error = nullptr;
        int32_t errorUser = 0;
        GrabVideoCallback video = nullptr;
        int32_t videoCursor = 0;
        int32_t videoUser = 0;
    };

    GrabCaptureObject& owner_;
    CaptureProperties& props_;
    Callbacks callbacks_;
    int32_t captureMode_ = GRAB_CAPTURE_MODE_CONTINUOUS;
    int32_t output_ = GRAB_OUTPUT_AVI;
    FrameRate rate_;
    Area area_;
    ScreenPixels pixels_ = ScreenPixels::Bgrx32;
    OutputSettings outputSettings_;
    std::string displayName_;  // every thread's X connection goes there
    std::unique_ptr<CaptureFile> file_;

    // Frame and refresh copy: the frame belongs to the capture thread; refresh_, fullRefresh_, history_ and
    // refreshFailed_ are guarded by refreshLock_.
    Frame frame_;
    // When set, the current frame's rows, top-down in the grab segment, stand in for frame_'s pixels.
    uint8_t* inPlace_ = nullptr;
    std::mutex refreshLock_;
    Frame refresh_;
    bool fullRefresh_ = true;
    bool refreshFailed_ = false;  // the refresh thread's grab failed: its copy is stale
    Area history_[4];
    std::unique_ptr<ChangeStrips> strips_;  // capture thread only

    std::mutex recorderLock_;  // guards recorder_ (created and destroyed by the capture thread)
    std::unique_ptr<AudioRecorder> recorder_;

    std::mutex keyLock_;  // guards keyActivity_
    bool keyActivity_ = false;

    // Counters of the capture thread.
    int32_t framePosition_ = 0;
    int32_t capturedFrames_ = 0;
    int32_t dropped_ = 0;
    int32_t lastSkip_ = 0;
    bool framesWritten_ = false;
    bool boosted_ = false;

    // The pending request as one value, so a pause or resume can never overwrite a stop or abort.
    static constexpr int32_t kNoRequest = -1, kPause = 0, kStop = 1, kAbort = 2;
    std::atomic<int32_t> request_{kNoRequest};
    // The capture's own failure: the object's last error is cleared by every host call, so the end of the
    // capture (no final file, the error callback) goes by this one.
    std::atomic<int32_t> runError_{0};
    std::atomic<int32_t> abort_{0};  // also the cancel flag of the completion
    std::atomic<int32_t> silentEnd_{0};
    std::atomic<int32_t> rectangleQuit_{0};
    std::atomic<int32_t> refreshQuit_{0};
    std::atomic<int32_t> captureEventFlag_{1};
    std::atomic<int32_t> paletteChanged_{0};
    std::atomic<int32_t> displayLost_{0};  // the rectangle thread's connection broke
    std::atomic<int64_t> cursorPoint_;
    std::atomic<bool> ended_{false};
    std::atomic<std::thread::id> captureThreadId_{};

    std::atomic<int32_t> pendingEvents_{0};  // capture mode 3: frames asked for and not yet taken

    Event resumeEvent_, wakeEvent_, frameEvent_, rectangleWake_;
    // Refresh requests: guarded by refreshLock_, signalled through refreshCv_.
    std::condition_variable refreshCv_;
    uint64_t refreshRequested_ = 0;
    uint64_t refreshDone_ = 0;
    std::mutex endedLock_;  // with endedCv_: the end of the capture thread, for bounded waits
    std::condition_variable endedCv_;

    std::thread captureThread_, rectangleThread_, refreshThread_;
};

}  // namespace slidora::framecap

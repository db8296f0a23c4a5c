#pragma once

// The capture object behind a GrabCapture handle, and the process-wide registry of live objects.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framecap.h"
#include "properties.h"

namespace slidora::framecap {
class CaptureRun;
}

// Counters of the current or last capture; written by the capture thread, read by the query calls.
struct CaptureStatistics {
    std::atomic<int32_t> framePosition{0};
    std::atomic<int32_t> capturedFrames{0};
    std::atomic<int32_t> droppedFrames{0};
    std::atomic<int32_t> mediaLength{0};
    std::atomic<float> effectiveRate{0.0f};
    void zero() {
        framePosition = 0;
        capturedFrames = 0;
        droppedFrames = 0;
        mediaLength = 0;
        effectiveRate = 0.0f;
    }
};

struct GrabCaptureObject {
    GrabCaptureObject();
    ~GrabCaptureObject();

    slidora::framecap::CaptureProperties properties;
    CaptureStatistics statistics;
    // The current or last run; replaced only under `lock` while the state is idle.
    std::unique_ptr<slidora::framecap::CaptureRun> run;
    // Runs replaced while their thread was still in its last callback; freed once they have ended.
    std::vector<std::unique_ptr<slidora::framecap::CaptureRun>> retired;
    // Outcome of the last call (0 after a success).
    std::atomic<int32_t> lastError{GRAB_ERR_NONE};
    // A failure of the capture's own threads, held for the next GrabGetLastError: a host that polls the
    // state until idle still learns why the capture ended. A later failing call or a new start drops it.
    std::atomic<int32_t> captureError{GRAB_ERR_NONE};
    std::atomic<int32_t> state{GRAB_STATE_IDLE};
    std::mutex lock;  // serialises the exported calls on this object; never taken by the worker threads
};

namespace slidora::framecap {

// The registry: the set of live handles and the lock that guards it. Lock order: registry, then object.
class Registry {
  public:
    static Registry& instance();
    std::mutex& mutex() { return mutex_; }
    // All under mutex():
    void insert(GrabCaptureObject* object);
    bool contains(GrabCaptureObject* object) const;
    void remove(GrabCaptureObject* object);

    ~Registry();  // library unload: destroys what is left, without hanging

  private:
    Registry() = default;
    struct Node {
        GrabCaptureObject* object;
        Node* next;
    };
    std::mutex mutex_;  // protects head_ and every node
    Node* head_ = nullptr;
};

// A found handle with its object lock held and the registry lock released.
class LockedObject {
  public:
    explicit LockedObject(GrabCapture handle);
    explicit operator bool() const { return object_ != nullptr; }
    GrabCaptureObject* operator->() const { return object_; }
    GrabCaptureObject& operator*() const { return *object_; }

  private:
    GrabCaptureObject* object_ = nullptr;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace slidora::framecap

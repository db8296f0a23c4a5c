#pragma once

// An auto-reset event: set() wakes one wait, which clears it again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace slidora::framecap {

class Event {
  public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return signalled_; });
        signalled_ = false;
    }
    // false on time-out.
    bool waitFor(uint32_t ms) {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

  private:
    std::mutex mutex_;  // protects signalled_
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace slidora::framecap

// Watching a write: its progress, its cancel and its stall.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "burn_library.h"
#include "image_layout.h"
#include "write_events.h"

namespace slidora {

// No progress this long in the data phase ends the write.
constexpr auto kStallLimit = std::chrono::seconds(120);

// What a running write tells its controller: the phase with its percentage, each file the write enters,
// and when the data phase has stopped moving. One per write, on the writing thread.
class WriteMonitor {
  public:
    WriteMonitor(WriteEvents& events, const std::vector<DataItem>& files, uint64_t imageBytes);
    // Reports status, with percent while writing, when either has changed, and the files the first
    // `written` bytes of the image have reached.
    void report(int status, int percent, uint64_t written);
    // The write has moved; stalled() is true once it has not for kStallLimit.
    void moved() { lastMove_ = std::chrono::steady_clock::now(); }
    bool stalled() const { return std::chrono::steady_clock::now() - lastMove_ > kStallLimit; }
    void failStalled();

  private:
    WriteEvents& events_;
    FileProgress files_;
    int lastStatus_ = kStatusPreparing;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point lastMove_ = std::chrono::steady_clock::now();
};

// Follows the write libburn runs on drive until the drive is idle again. Cancels it when abort is set or
// its data phase stalls (which is reported), calling stopSource so that a source waiting on its input
// lets go. Returns false when it cancelled the write.
bool WatchDriveWrite(burn::burn_drive* drive, WriteMonitor& monitor, const std::atomic<bool>& abort,
                     const std::function<void()>& stopSource);

}  // namespace slidora

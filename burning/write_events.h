// The events of the data image, queued by the thread that makes them and delivered on the thread that
// polls them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

#include "burn_events.h"

namespace slidora {

struct StatusEvent {
    int status;
    int progress;
};
struct TrackFileEvent {
    int track;
    long index;
    std::string name;
};
struct WarningEvent {
    FileError warning;
};
struct VerifyStartEvent {
    long count;
};
struct VerifyEvent {
    int status;
    DataItem item;
    long index;
    long count;
};
struct VerifyCompleteEvent {
    long matched;
    long count;
};
struct ItemAddedEvent {
    DataItem item;
};
struct ReplaceEvent {
    DataItem item;
};
struct LayoutResetEvent {};
using WriteEvent =
    std::variant<StatusEvent, TrackFileEvent, WarningEvent, WriteError, VerifyStartEvent, VerifyEvent,
                 VerifyCompleteEvent, ItemAddedEvent, ReplaceEvent, LayoutResetEvent>;

// A queue any thread may push to; one thread polls it.
class WriteEvents {
  public:
    void push(WriteEvent e);
    void fail(WriteError error) { push(std::move(error)); }
    // Delivers the queued events to handler on the calling thread; returns how many.
    int poll(BurnEventHandler& handler);
    // Waits at most timeout for an event to be queued.
    bool wait(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;  // protects queue_
    std::condition_variable queued_;
    std::deque<WriteEvent> queue_;
};

// A fault of the drive (or of libburn) with its message and the device or severity it concerns.
WriteError DeviceError(uint32_t code, std::string text, std::string device);
// A fault of a file: kind is kOutputFileError or kSourceFileError.
WriteError FileErrorOf(int kind, uint32_t code, std::string what, std::string path);

}  // namespace slidora

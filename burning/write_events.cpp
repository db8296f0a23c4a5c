/*
 * Queues write events from any thread and delivers them, in push order, to a BurnEventHandler on
 * the thread that polls. push appends under the mutex and wakes waiters. wait blocks until the
 * queue is non-empty or the timeout passes. poll takes the whole queue under the lock and
 * dispatches each variant alternative to its handler method outside it. The two helpers build
 * WriteError values for device and file faults.
 */
#include "write_events.h"

namespace slidora {
namespace {

// Merges the lambdas into one visitor, so std::visit calls the lambda whose parameter matches the
// alternative held.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce F from the lambdas without naming their types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void WriteEvents::push(WriteEvent e) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(e));
    }
    // Notifies after the lock is released, so a woken waiter does not at once block on mutex_.
    queued_.notify_all();
}

int WriteEvents::poll(BurnEventHandler& h) {
    std::deque<WriteEvent> events;
    {
        std::lock_guard lock(mutex_);
        // The swap releases the lock before any handler runs, so a handler may call push without
        // deadlocking on the non-recursive mutex. Events pushed during dispatch wait for the next
        // poll.
        events.swap(queue_);
    }
    for (const auto& e : events) {
        std::visit(Overloaded{
                       [&](const StatusEvent& s) { h.OnWriteStatus(s.status, s.progress); },
                       [&](const TrackFileEvent& t) { h.OnTrackFileStatus(t.track, t.index, t.name); },
                       [&](const WarningEvent& w) { h.OnTrackFileWarning(w.warning); },
                       [&](const WriteError& w) { h.OnWriteError(w); },
                       [&](const VerifyStartEvent& v) { h.OnFileVerifyStart(v.count); },
                       [&](const VerifyEvent& v) { h.OnFileVerify(v.status, v.item, v.index, v.count); },
                       [&](const VerifyCompleteEvent& v) { h.OnFileVerifyComplete(v.matched, v.count); },
                       [&](const ItemAddedEvent& i) { h.OnItemAdded(i.item); },
                       [&](const ReplaceEvent& r) { h.OnItemReplaceFile(r.item); },
                       [&](const LayoutResetEvent&) { h.OnLayoutReset(); },
                   },
                   e);
    }
    return static_cast<int>(events.size());
}

bool WriteEvents::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups and returns at once if events are already
    // queued. It yields false only when the timeout passes with the queue still empty, and it
    // removes nothing.
    return queued_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

WriteError DeviceError(uint32_t code, std::string text, std::string device) {
    WriteError e;
    e.kind = kDeviceError;
    e.deviceCode = code;
    // Only slots 1 and 2 are set here; the other fields keep whatever WriteError defaults to.
    e.deviceTexts[1] = std::move(text);
    e.deviceTexts[2] = std::move(device);
    return e;
}

WriteError FileErrorOf(int kind, uint32_t code, std::string what, std::string path) {
    WriteError e;
    e.kind = kind;
    // Fills file in the order code, what, path; kind is stored without checking.
    e.file = {code, std::move(what), std::move(path)};
    return e;
}

}  // namespace slidora

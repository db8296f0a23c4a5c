/*
 * Lists the PulseAudio server's sources that are not sink monitors, using a private main loop and
 * context that live only for the call. The function connects without starting a server, waits for
 * the context to become ready, asks once for the source list and collects names in the callback
 * until the list ends. Any failure, or a 3-second deadline, yields an empty list.
 */
#include "pulse_devices.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

#include "../output_hooks.h"

namespace slidora::framecap {

namespace {

struct MainloopFree {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
// Disconnects before dropping the reference; the context is declared after the loop, so it is
// destroyed first, while the loop whose API it uses still exists.
struct ContextFree {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

struct Query {
    std::vector<std::string> names;
    bool done = false;
};

// A nonzero eol marks the end of the list; the names gathered so far become the result.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* q = static_cast<Query*>(user);
    if (eol) {
        q->done = true;
        return;
    }
    if (info && info->monitor_of_sink == PA_INVALID_INDEX)
        q->names.push_back(info->name);
}

}  // namespace

std::vector<std::string> ListInputDevices() {
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return {};
    std::unique_ptr<pa_context, ContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "framecap"));
    if (!context)
        return {};
    // PA_CONTEXT_NOAUTOSPAWN makes a missing server a failure here rather than starting one.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return {};
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    Query query;
    bool asked = false;
    while (Clock::now() < deadline) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return {};
        if (state == PA_CONTEXT_READY && !asked) {
            pa_operation* op = pa_context_get_source_info_list(context.get(), OnSource, &query);
            if (!op)
                return {};
            // Dropping our reference does not cancel the query; OnSource still runs from later
            // dispatches.
            pa_operation_unref(op);
            asked = true;
        }
        if (query.done)
            return query.names;
        // Non-blocking iteration with a short sleep keeps the deadline honest.
        if (pa_mainloop_prepare(loop.get(), 50000) < 0 || pa_mainloop_poll(loop.get()) < 0 ||
            pa_mainloop_dispatch(loop.get()) < 0)
            return {};
    }
    return {};
}

int32_t AudioInputDeviceCount() {
    try {
        return int32_t(ListInputDevices().size());
    } catch (...) {
        return 0;
    }
}

}  // namespace slidora::framecap

/*
 * Wraps a PulseAudio record stream whose main loop is run only by the thread calling these
 * methods. open connects a context and a corked stream within one deadline; start uncorks it and
 * drops what came before; read and readUpTo collect fragments into held_ and hand out exact byte
 * counts. Bytes that arrive beyond a request stay in held_ for the next call, so reads never lose
 * sound between calls.
 */
#include "pulse_input.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace slidora::framecap {

namespace {
using Clock = std::chrono::steady_clock;
// Zero means the deadline has passed; every wait loop below stops on zero.
int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// An operation's reference, given back also when a main-loop iteration throws while it runs.
struct OperationUnref {
    void operator()(pa_operation* op) const { pa_operation_unref(op); }
};
using Operation = std::unique_ptr<pa_operation, OperationUnref>;
}  // namespace

PulseInput::PulseInput(const std::string& device, const WaveFormat& format, uint32_t fragmentBytes,
                       int timeoutMs) {
    // A constructor that throws gets no destructor call: free what was made so far here.
    try {
        open(device, format, fragmentBytes, timeoutMs);
    } catch (...) {
        // release checks each pointer, so whatever was created before the throw is freed and the
        // rest is skipped.
        release();
        throw;
    }
}

void PulseInput::open(const std::string& device, const WaveFormat& format, uint32_t fragmentBytes,
                      int timeoutMs) {
    // One deadline covers both the context connection and the stream opening, so the whole
    // constructor waits at most timeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    loop_ = pa_mainloop_new();
    if (!loop_)
        throw PulseError("no sound main loop");
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "framecap");
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        throw PulseError("no sound server");
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY)
            break;
        // A failed or terminated context ends the wait at once instead of at the deadline.
        if (!PA_CONTEXT_IS_GOOD(state) || LeftMs(deadline) == 0) {
            throw PulseError("cannot connect to the sound server");
        }
        iterate(50);
    }
    pa_sample_spec sample{};
    // Only 8-bit samples map to unsigned 8-bit; every other depth is requested as signed 16-bit
    // little-endian.
    sample.format = format.bitsPerSample() == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sample.rate = format.samplesPerSec();
    sample.channels = uint8_t(format.channels());
    if (!pa_sample_spec_valid(&sample)) {
        throw PulseError("invalid recording format");
    }
    stream_ = pa_stream_new(context_, "capture", &sample, nullptr);
    pa_buffer_attr attr{};
    // A maxlength of -1 leaves the buffer limit to the server; fragsize with
    // PA_STREAM_ADJUST_LATENCY asks for deliveries of about fragmentBytes.
    attr.maxlength = uint32_t(-1);
    attr.fragsize = fragmentBytes;
    // Corked until start(), as a wave input device records only once started.
    if (!stream_ ||
        pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(), &attr,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED)) < 0) {
        throw PulseError("cannot open the sound input");
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state) || LeftMs(deadline) == 0) {
            throw PulseError("the sound input did not open");
        }
        iterate(50);
    }
}

PulseInput::~PulseInput() {
    release();
}

// Frees in the reverse order of creation and nulls each pointer, so a second call does nothing.
void PulseInput::release() noexcept {
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

void PulseInput::iterate(int timeoutMs) {
    // pa_mainloop_prepare takes microseconds, hence the factor 1000; each call waits at most
    // timeoutMs for events.
    if (pa_mainloop_prepare(loop_, timeoutMs * 1000) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0)
        throw PulseError("sound main loop failed");
}

void PulseInput::take() {
    // Moves every fragment the server has already delivered into held_, with one drop per
    // successful peek.
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t n = 0;
        if (pa_stream_peek(stream_, &data, &n) < 0)
            throw PulseError("sound read failed");
        // Nothing was peeked, so there is nothing to drop.
        if (n == 0)
            break;
        if (data)
            held_.insert(held_.end(), static_cast<const uint8_t*>(data),
                         static_cast<const uint8_t*>(data) + n);
        else
            held_.resize(held_.size() + n, 0);  // a hole in the stream reads as silence
        pa_stream_drop(stream_);
    }
}

void PulseInput::start(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The Operation holder gives back the reference even when iterate throws during the wait.
    const Operation op(pa_stream_cork(stream_, 0, nullptr, nullptr));
    if (!op)
        throw PulseError("the sound input cannot be started");
    while (pa_operation_get_state(op.get()) == PA_OPERATION_RUNNING && LeftMs(deadline) > 0)
        iterate(50);
    if (pa_operation_get_state(op.get()) != PA_OPERATION_DONE)
        throw PulseError("the sound input did not start");
    // Sound that arrived up to the uncork's completion is discarded, so recording starts from an
    // empty buffer.
    take();
    held_.clear();
}

bool PulseInput::read(uint8_t* out, size_t n, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checks held_ before the stream state, so bytes already received are still returned after
        // the stream has failed.
        take();
        if (held_.size() >= n)
            break;
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ||
            !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            throw PulseError("the sound input failed");
        const int left = LeftMs(deadline);
        if (left == 0)
            return false;
        // Waits in steps of at most 100 ms, so a failed stream is noticed between deliveries.
        iterate(left < 100 ? left : 100);
    }
    std::memcpy(out, held_.data(), n);
    held_.erase(held_.begin(), held_.begin() + ptrdiff_t(n));
    return true;
}

size_t PulseInput::readUpTo(uint8_t* out, size_t n, int timeoutMs) {
    if (!read(out, n, timeoutMs)) {
        // On timeout, returns whatever is held, up to n bytes. For example, with 300 bytes held
        // and n = 800, it copies and returns 300.
        n = held_.size() < n ? held_.size() : n;
        std::memcpy(out, held_.data(), n);
        held_.erase(held_.begin(), held_.begin() + ptrdiff_t(n));
    }
    return n;
}

}  // namespace slidora::framecap

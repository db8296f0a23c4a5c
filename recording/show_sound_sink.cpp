/*
 * Makes a PulseAudio null sink for the office to play into, plus a remapped source of its monitor
 * that the capture library lists as an input device. All requests go through a threaded mainloop:
 * each one is issued under the loop lock, and waitLocked polls a flag that the callback sets. The
 * constructor connects, unloads modules left by dead processes of this program, loads the two
 * modules and opens a corked keeper stream on the monitor. release undoes these steps and also
 * runs when construction throws.
 */
#include "show_sound_sink.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace slidora {

namespace {

// Names are slidora_<pid>_<counter>; OwnerOf depends on this layout.
constexpr const char* kNamePrefix = "slidora_";
// Short enough to keep the sink rendering in real time, long enough to cost nothing while corked.
constexpr pa_usec_t kKeeperLatencyUs = 20000;

// Holds the mainloop lock for one scope; the loop thread runs callbacks only while the lock is
// free.
class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

// Released under the loop's lock; a cancelled operation never calls back into a result that is gone.
struct OperationRelease {
    // Each Operation is declared after its LoopLock, so it is destroyed first, still under the
    // lock.
    void operator()(pa_operation* op) const {
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_operation_cancel(op);
        pa_operation_unref(op);
    }
};
using Operation = std::unique_ptr<pa_operation, OperationRelease>;

// Filled by a callback on the loop thread; done tells waitLocked to stop, and index is used only
// by loadModule.
struct Done {
    bool done = false;
    bool ok = false;
    uint32_t index = PA_INVALID_INDEX;
};

void OnSuccess(pa_context*, int success, void* user) {
    auto* r = static_cast<Done*>(user);
    r->ok = success != 0;
    r->done = true;
}

// The process id in a name we gave ("slidora_<pid>_<n>..."), or 0.
long OwnerOf(const std::string& arguments) {
    // For example, "sink_name=slidora_4242_0 sink_properties=..." gives 4242, because strtol stops
    // at '_'; an argument without either key gives 0.
    for (const char* key : {"sink_name=", "source_name="}) {
        const size_t at = arguments.find(std::string(key) + kNamePrefix);
        if (at != std::string::npos)
            return std::strtol(
                arguments.c_str() + at + std::string(key).size() + std::string(kNamePrefix).size(), nullptr,
                10);
    }
    return 0;
}

bool ProcessGone(long pid) {
    // Signal 0 only probes; only ESRCH counts as gone, so a process of another user (EPERM) and
    // pid 0 count as alive.
    return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

template <class Condition>
bool ShowSoundSink::waitLocked(Condition done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pa_threaded_mainloop_unlock(loop_);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(loop_);
    }
    return true;
}

ShowSoundSink::ShowSoundSink(int timeoutMs)
    : timeoutMs_(timeoutMs), sinkModule_(PA_INVALID_INDEX), sourceModule_(PA_INVALID_INDEX) {
    // Shared by all sinks of the process, so a second sink in the same run ends in _1.
    static std::atomic<int> counter{0};
    sinkName_ = kNamePrefix + std::to_string(getpid()) + "_" + std::to_string(counter++);
    sourceName_ = sinkName_ + "_in";
    // A constructor that throws gets no destructor call: give back what was made so far here.
    try {
        connect();
        // Runs before our modules are loaded, so leftovers from crashed runs do not pile up.
        unloadStale();
        sinkModule_ = loadModule("module-null-sink",
                                 "sink_name=" + sinkName_ + " sink_properties=device.description=Slidora");
        sourceModule_ =
            loadModule("module-remap-source", "master=" + sinkName_ + ".monitor source_name=" + sourceName_ +
                                                  " source_properties=device.description=Slidora");
        holdMonitor();
    } catch (...) {
        release();
        throw;
    }
}

ShowSoundSink::~ShowSoundSink() {
    release();
}

void ShowSoundSink::connect() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        throw SoundUnavailable("the sound library cannot start");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Slidora");
    if (!context_)
        throw SoundUnavailable("the sound library cannot start");
    // Never start a server of our own for the user: no server is an answer.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw SoundUnavailable(
            std::string("no sound server (") + pa_strerror(pa_context_errno(context_)) + ")", true);
    // The loop thread starts after the connect request; the state the connection reaches is then
    // awaited under the lock.
    if (pa_threaded_mainloop_start(loop_) < 0)
        throw SoundUnavailable("the sound library cannot start");
    LoopLock lock(loop_);
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    const bool settled = waitLocked(
        [&] {
            state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutMs_);
    // A time-out and a failed state both count as a missing server, which RecordingSound reports
    // as "no sound server is running".
    if (state != PA_CONTEXT_READY) {
        throw SoundUnavailable(
            settled ? std::string("no sound server (") + pa_strerror(pa_context_errno(context_)) + ")"
                    : std::string("the sound server did not answer"),
            true);
    }
}

void ShowSoundSink::unloadStale() {
    struct Listing {
        bool done = false;
        std::vector<uint32_t> stale;
    } listing;
    {
        LoopLock lock(loop_);
        Operation op(pa_context_get_module_info_list(
            context_,
            [](pa_context*, const pa_module_info* info, int eol, void* user) {
                auto* l = static_cast<Listing*>(user);
                if (eol) {
                    l->done = true;
                    return;
                }
                // Only modules whose argument names a slidora pid that no longer exists qualify,
                // so this process's modules and those of other running instances stay.
                if (info && info->argument && ProcessGone(OwnerOf(info->argument)))
                    l->stale.push_back(info->index);
            },
            &listing));
        if (!op || !waitLocked([&] { return listing.done; }, timeoutMs_))
            return;  // a leftover stays; our own sink does not depend on it
    }
    // Sources before their sinks: a remapped source is listed after the sink it copies.
    for (auto it = listing.stale.rbegin(); it != listing.stale.rend(); ++it)
        unloadModule(*it);
}

unsigned ShowSoundSink::loadModule(const std::string& name, const std::string& arguments) {
    LoopLock lock(loop_);
    Done result;
    Operation op(pa_context_load_module(
        context_, name.c_str(), arguments.c_str(),
        [](pa_context*, uint32_t index, void* user) {
            auto* r = static_cast<Done*>(user);
            r->index = index;
            r->ok = index != PA_INVALID_INDEX;
            r->done = true;
        },
        &result));
    // A request that could not be sent and one with no answer within timeoutMs both count as no
    // answer.
    if (!op || !waitLocked([&] { return result.done; }, timeoutMs_))
        throw SoundUnavailable("the sound server did not answer");
    if (!result.ok)
        throw SoundUnavailable("the sound server refused " + name + " (" +
                               pa_strerror(pa_context_errno(context_)) + ")");
    return result.index;
}

void ShowSoundSink::unloadModule(unsigned index) {
    LoopLock lock(loop_);
    Done result;
    Operation op(pa_context_unload_module(context_, index, OnSuccess, &result));
    // The outcome is ignored; this serves cleanup, where nothing more can be done.
    if (op)
        waitLocked([&] { return result.done; }, timeoutMs_);
}

void ShowSoundSink::holdMonitor() {
    LoopLock lock(loop_);
    // The smallest format, 8 kHz mono 16-bit; the stream starts corked and nothing here uncorks
    // it.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 8000, 1};
    keeper_ = pa_stream_new(context_, "recording sink keeper", &spec, nullptr);
    if (!keeper_)
        throw SoundUnavailable("the sound library cannot start");
    pa_buffer_attr attr{};
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    // Every field but fragsize is left to the server; 20 ms at 8000 Hz, mono, 2 bytes a sample is
    // 320 bytes.
    attr.fragsize = uint32_t(pa_usec_to_bytes(kKeeperLatencyUs, &spec));
    const std::string monitor = sinkName_ + ".monitor";
    if (pa_stream_connect_record(keeper_, monitor.c_str(), &attr,
                                 pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY)) < 0)
        throw SoundUnavailable("the recording sink cannot be opened");
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    // The wait's own result is not needed: a time-out leaves the state short of READY, which the
    // check below rejects.
    waitLocked(
        [&] {
            state = pa_stream_get_state(keeper_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        timeoutMs_);
    if (state != PA_STREAM_READY)
        throw SoundUnavailable("the recording sink cannot be opened");
    // A new sink has already rendered its first long block and sleeps until it is played out, whatever
    // its listeners ask for now; a suspend and resume starts it afresh at their latency.
    for (int suspend : {1, 0}) {
        Done result;
        Operation op(
            pa_context_suspend_sink_by_name(context_, sinkName_.c_str(), suspend, OnSuccess, &result));
        if (!op || !waitLocked([&] { return result.done; }, timeoutMs_) || !result.ok)
            throw SoundUnavailable("the recording sink cannot be started");
    }
}

// Counts only sources that are not monitors, in the server's order, and returns our source's
// position or -1; for example, a monitor, a microphone and then ours give 1.
int ShowSoundSink::deviceIndex() {
    struct Listing {
        bool done = false;
        int position = 0;
        int found = -1;
        const std::string* wanted;
    } listing;
    listing.wanted = &sourceName_;
    LoopLock lock(loop_);
    Operation op(pa_context_get_source_info_list(
        context_,
        [](pa_context*, const pa_source_info* info, int eol, void* user) {
            auto* l = static_cast<Listing*>(user);
            if (eol) {
                l->done = true;
                return;
            }
            if (!info || info->monitor_of_sink != PA_INVALID_INDEX)
                return;
            if (l->found < 0 && *l->wanted == info->name)
                l->found = l->position;
            ++l->position;
        },
        &listing));
    if (!op || !waitLocked([&] { return listing.done; }, timeoutMs_))
        return -1;
    return listing.found;
}

// Works from any stage of construction: each member is checked before use and reset afterwards, so
// a second call does nothing.
void ShowSoundSink::release() noexcept {
    if (!loop_)
        return;
    if (context_) {
        bool ready = false;
        {
            LoopLock lock(loop_);
            if (keeper_) {
                pa_stream_disconnect(keeper_);
                pa_stream_unref(keeper_);
                keeper_ = nullptr;
            }
            // Modules are unloaded only over a ready connection, and outside this scope, since
            // unloadModule takes the lock itself.
            ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
        }
        if (ready) {
            // The copy before the sink it copies.
            for (unsigned* module : {&sourceModule_, &sinkModule_}) {
                if (*module != PA_INVALID_INDEX)
                    unloadModule(*module);
                *module = PA_INVALID_INDEX;
            }
        }
        LoopLock lock(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // The loop thread is stopped only after the context is disconnected and released.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

}  // namespace slidora

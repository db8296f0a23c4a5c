#include "audio_recorder.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pulse_devices.h"
#include "pulse_input.h"
#include "wave_file.h"

namespace slidora::framecap {

namespace {

using Clock = std::chrono::steady_clock;

// How far a source's sound may lag the clock before the missing time is written as silence: a piece's
// worth and the server's latency, with room to spare.
constexpr int64_t kLateAllowanceMs = 250;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// State shared by the recorder object and its thread: the thread keeps it alive, so a thread that does
// not end in time can be left behind safely.
struct Shared {
    RecorderSettings settings;
    std::mutex mutex;  // protects ready, go, pending, taken, answer and the condition waits
    std::condition_variable changed;
    bool ready = false;
    bool go = false;
    bool finished = false;
    const void* pending = nullptr;  // application buffer waiting for the writer
    uint32_t pendingBytes = 0;
    bool taken = false;
    int32_t answer = 0;
    std::atomic<bool> stopped{false};
    std::atomic<bool> paused{true};
    std::atomic<bool> mute{false};
    std::atomic<bool> running{false};
    std::atomic<int32_t> recordedMs{0};
    std::atomic<int64_t> goMs{0};    // when recording was first asked to start
    std::atomic<int64_t> stopMs{0};  // when it was asked to stop: where the pictures end
    std::atomic<int32_t> error{0};
    std::atomic<pid_t> tid{0};

    void signalReady() {
        std::lock_guard lock(mutex);
        ready = true;
        changed.notify_all();
    }
    void fail(int32_t code) {
        int32_t none = 0;
        error.compare_exchange_strong(none, code);
    }
};

// The last steps of either recorder thread: finish the wave file and tell the waiting side.
void FinishThread(Shared& s, WaveWriter* wave) {
    if (wave) {
        try {
            wave->close();
        } catch (const std::exception&) {
            s.fail(GRAB_ERR_WAV_WRITE);
        }
    }
    s.running = false;
    std::lock_guard lock(s.mutex);
    s.finished = true;
    s.changed.notify_all();
}

void RunDevice(const std::shared_ptr<Shared>& s) {
    s->tid = pid_t(syscall(SYS_gettid));
    s->running = true;
    const WaveFormat& f = s->settings.format;
    const uint32_t align = f.blockAlign();
    const uint32_t bufferSize = RecorderBufferSize(f);
    // Read in tenths of a buffer so that a stop ends the sound within tens of milliseconds.
    const uint32_t pieceSize = std::max(align, bufferSize / 10 / align * align);
    std::string deviceName;
    if (s->settings.device >= 0) {
        const auto devices = ListInputDevices();
        if (size_t(s->settings.device) < devices.size())
            deviceName = devices[size_t(s->settings.device)];
    }
    std::unique_ptr<PulseInput> stream;
    for (int attempt = 0; attempt < 10 && !stream && !s->stopped; ++attempt) {
        try {
            stream = std::make_unique<PulseInput>(deviceName, f, pieceSize);
        } catch (const PulseError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    std::unique_ptr<WaveWriter> wave;
    if (!stream && !s->stopped) {
        s->fail(GRAB_ERR_AUDIO_OPEN);
    } else if (stream) {
        try {
            wave = std::make_unique<WaveWriter>(s->settings.waveFileName, f);
        } catch (const std::exception&) {
            s->fail(GRAB_ERR_WAV_CREATE);
        }
    }
    const std::vector<uint8_t> silence(pieceSize, f.bitsPerSample() == 8 ? 0x80 : 0);
    s->signalReady();
    if (s->error == 0 && stream) {
        {
            std::unique_lock lock(s->mutex);
            s->changed.wait(lock, [&] { return s->go || s->stopped; });
        }
        try {
            if (!s->stopped)
                stream->start();
        } catch (const PulseError&) {
            s->fail(GRAB_ERR_AUDIO_START);
        }
        std::vector<uint8_t> buffer(pieceSize);
        // The clock runs from the start signal, when the pictures start too: the time the server took to
        // start the stream is silence at the front, so that sound and pictures stay in step.
        int64_t t0 = s->goMs;
        int64_t elapsed = s->settings.initialMs;
        int64_t blocksWritten = 0;
        // From the total, so that per-buffer rounding does not add up over a long recording.
        auto account = [&](int64_t blocks) {
            blocksWritten += blocks;
            s->recordedMs = int32_t(s->settings.initialMs +
                                    (blocksWritten * 1000 + f.samplesPerSec() / 2) / f.samplesPerSec());
        };
        bool lastPaused = false;
        if (s->error == 0 && !s->stopped && !s->paused) {
            const int64_t leadMs = std::clamp<int64_t>(NowMs() - s->goMs, 0, 1000);
            const size_t lead = size_t(leadMs * f.samplesPerSec() / 1000) * align;
            std::vector<uint8_t> quiet(lead, silence[0]);
            try {
                wave->write(quiet.data(), quiet.size());
                account(lead / align);
            } catch (const std::exception&) {
                s->fail(GRAB_ERR_WAV_WRITE);
            }
        }
        // The pictures end when the stop is asked for: a read that returns later must not add time.
        auto clockNow = [&] {
            const int64_t stopAt = s->stopMs;
            return stopAt ? std::min(stopAt, NowMs()) : NowMs();
        };
        // Writes what the clock says is missing, at most up to the clock, as silence.
        auto padToClock = [&](int64_t clockMs) {
            const int64_t missingMs = clockMs - s->recordedMs;
            if (missingMs <= 0)
                return true;
            const std::vector<uint8_t> quiet(size_t(missingMs * f.samplesPerSec() / 1000) * align,
                                             silence[0]);
            try {
                wave->write(quiet.data(), quiet.size());
            } catch (const std::exception&) {
                s->fail(GRAB_ERR_WAV_WRITE);
                return false;
            }
            account(quiet.size() / align);
            return true;
        };
        while (s->error == 0 && !s->stopped) {
            bool got = false;
            try {
                // A silent server (suspended source) must not hold the thread: check stop twice a second.
                got = stream->read(buffer.data(), buffer.size(), 500);
            } catch (const PulseError&) {
                s->fail(GRAB_ERR_RESOURCE);
                break;
            }
            lastPaused = s->paused;
            if (lastPaused) {
                t0 = NowMs();  // paused time is not recorded and not counted
                continue;
            }
            const int64_t now = clockNow();
            elapsed += std::max<int64_t>(now - t0, 0);
            t0 = now;
            if (!got) {
                // A source with nothing to play sends nothing at all (a sink's monitor while nothing
                // plays, a suspended device): that time is silence, or the sound would fall behind the
                // pictures. Data merely late stays within the allowance.
                if (elapsed - s->recordedMs > kLateAllowanceMs && !padToClock(elapsed - kLateAllowanceMs))
                    break;
                continue;
            }
            uint32_t bytes = pieceSize;
            // A device running faster than the clock: shorten by a 32nd while more than 125 ms ahead.
            if (s->recordedMs - elapsed > 125)
                bytes = (bytes - bytes / 32) / align * align;
            if (bytes > 0) {
                try {
                    wave->write(s->mute ? silence.data() : buffer.data(), bytes);
                } catch (const std::exception&) {
                    s->fail(GRAB_ERR_WAV_WRITE);
                    break;
                }
            }
            account(bytes / align);
        }
        // The sound up to the stop is still on its way (less than a piece plus the server's latency):
        // fetch what the clock says is missing, so that the sound lasts as long as the pictures.
        // What does not come in time is silence: the sound ends with the pictures, never before.
        if (s->error == 0 && !lastPaused) {
            const int64_t endMs = elapsed + std::max<int64_t>(clockNow() - t0, 0);
            const int64_t missingMs = std::min<int64_t>(endMs - s->recordedMs, 500);
            const size_t want = size_t(std::max<int64_t>(missingMs, 0) * f.samplesPerSec() / 1000) * align;
            if (want > 0) {
                std::vector<uint8_t> tail(want);
                try {
                    const size_t got =
                        stream->readUpTo(tail.data(), want, int(missingMs) + 150) / align * align;
                    if (s->mute)
                        std::fill(tail.begin(), tail.end(), silence[0]);
                    wave->write(tail.data(), got);
                    account(got / align);
                } catch (const std::exception&) {
                    s->fail(GRAB_ERR_WAV_WRITE);
                }
            }
            if (s->error == 0)
                padToClock(endMs);
        }
    }
    stream.reset();
    FinishThread(*s, wave.get());
}

void RunApplication(const std::shared_ptr<Shared>& s) {
    s->tid = pid_t(syscall(SYS_gettid));
    s->running = true;
    const WaveFormat& f = s->settings.format;
    std::unique_ptr<WaveWriter> wave;
    s->signalReady();
    {
        std::unique_lock lock(s->mutex);
        s->changed.wait(lock, [&] { return s->go || s->stopped; });
    }
    if (!s->stopped) {
        try {
            wave = std::make_unique<WaveWriter>(s->settings.waveFileName, f);
        } catch (const std::exception&) {
            s->fail(GRAB_ERR_WAV_CREATE);
        }
    }
    while (wave && s->error == 0) {
        const void* data = nullptr;
        uint32_t bytes = 0;
        {
            std::unique_lock lock(s->mutex);
            s->changed.wait(lock, [&] { return s->stopped || (s->pending && !s->taken); });
            if (!s->pending || s->taken)
                break;  // stopped with nothing waiting
            data = s->pending;
            bytes = s->pendingBytes;
            s->taken = true;
        }
        int32_t result = 1;
        if (bytes > 0 && !s->mute) {
            try {
                wave->write(data, bytes);
            } catch (const std::exception&) {
                result = 0;
                s->fail(GRAB_ERR_WAV_WRITE);
            }
        }
        s->recordedMs += int32_t(uint64_t(bytes) * 1000 / f.blockAlign() / f.samplesPerSec());
        std::lock_guard lock(s->mutex);
        s->answer = result;
        s->pending = nullptr;
        s->taken = false;
        s->changed.notify_all();
        if (s->stopped)
            break;
    }
    FinishThread(*s, wave.get());
}

class ThreadedRecorder : public AudioRecorder {
  public:
    explicit ThreadedRecorder(const RecorderSettings& settings) : s_(std::make_shared<Shared>()) {
        s_->settings = settings;
        s_->recordedMs = settings.initialMs;
        s_->mute = settings.mute;
        auto shared = s_;
        const bool application = settings.device == kApplicationAudioDevice;
        try {
            thread_ = std::thread([shared, application] {
                if (application)
                    RunApplication(shared);
                else
                    RunDevice(shared);
            });
        } catch (const std::system_error&) {
            throw RecorderError(GRAB_ERR_RESOURCE, "cannot start the sound thread");
        }
        std::unique_lock lock(s_->mutex);
        const bool ready = s_->changed.wait_for(lock, std::chrono::milliseconds(settings.readyTimeoutMs),
                                                [&] { return s_->ready; });
        lock.unlock();
        if (!ready || s_->error != 0) {
            const int32_t code = ready ? s_->error.load() : GRAB_ERR_RESOURCE;
            stop();
            throw RecorderError(code, "the sound recorder could not be prepared");
        }
    }

    ~ThreadedRecorder() override { stop(); }

    void start() override { resume(); }
    void resume() override {
        std::lock_guard lock(s_->mutex);
        s_->paused = false;
        if (!s_->go)
            s_->goMs = NowMs();
        s_->go = true;
        s_->changed.notify_all();
    }
    void pause() override {
        std::lock_guard lock(s_->mutex);
        s_->paused = true;
        s_->changed.notify_all();
    }
    void stop() override {
        if (!thread_.joinable())
            return;
        std::unique_lock lock(s_->mutex);
        if (!s_->stopped)
            s_->stopMs = NowMs();
        s_->stopped = true;
        s_->paused = false;
        s_->go = true;
        s_->changed.notify_all();
        // A device read returns within a tenth of a buffer; 6 s bound all the same.
        const bool ended = s_->changed.wait_for(lock, std::chrono::seconds(6), [&] { return s_->finished; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();  // it owns what it uses and ends on its own
    }
    void setMute(bool mute) override { s_->mute = mute; }
    void setBoost(bool boost) override {
        const pid_t tid = s_->tid;
        if (tid > 0)
            setpriority(PRIO_PROCESS, id_t(tid), boost ? -5 : 0);  // best effort
    }
    int32_t submit(int32_t, uint32_t byteCount, const void* data) override {
        std::unique_lock lock(s_->mutex);
        if (!s_->running || s_->stopped || s_->paused || s_->error != 0 || s_->pending)
            return 0;
        s_->pending = data;
        s_->pendingBytes = byteCount;
        s_->taken = false;
        s_->changed.notify_all();
        const bool answered = s_->changed.wait_for(
            lock, std::chrono::milliseconds(s_->settings.submitTimeoutMs), [&] { return !s_->pending; });
        if (answered)
            return s_->answer;
        if (!s_->taken) {
            s_->pending = nullptr;  // withdrawn before the writer saw it
            return 0;
        }
        // The writer holds the caller's buffer: it must finish with it before we return.
        s_->changed.wait(lock, [&] { return !s_->pending; });
        return s_->answer;
    }
    int32_t recordedTimeMs() const override { return s_->recordedMs; }
    int32_t error() const override { return s_->error; }

  private:
    std::shared_ptr<Shared> s_;
    std::thread thread_;
};

}  // namespace

uint32_t RecorderBufferSize(const WaveFormat& format) {
    const uint32_t align = format.blockAlign() ? format.blockAlign() : 1;
    uint32_t size = uint32_t(format.channels()) * (format.bitsPerSample() / 8) * format.samplesPerSec() / 2;
    size = size / align * align;
    if (size > 64000)
        size = 64000 / align * align;
    return size;
}

std::unique_ptr<AudioRecorder> MakeAudioRecorder(const RecorderSettings& settings) {
    if (!settings.format.isPcm() || settings.format.blockAlign() == 0 || settings.format.samplesPerSec() == 0)
        throw RecorderError(GRAB_ERR_AUDIO_FORMAT, "the recording format must be PCM");
    return std::make_unique<ThreadedRecorder>(settings);
}

}  // namespace slidora::framecap

// The exported C interface: checks handles, catches every exception, keeps the last error.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bitmap.h"
#include "conversion_run.h"
#include "handles.h"
#include "media_info.h"
#include "picture_fitter.h"
#include "tvc.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace tvc;

namespace {

// Steady-clock nanoseconds, so changes to the wall clock do not disturb elapsed or remaining
// times; 0 is reserved to mean "never started" or "not ended".
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `body` with the thread's last error cleared first and set from any exception; returns `failed`
// when it threw.
template <class R, class F>
R Guard(R failed, F&& body) {
    // Clearing first means a call that succeeds reports no stale error from an earlier call on the
    // same thread.
    ClearLastError();
    try {
        return body();
    } catch (const Error& e) {
        SetLastError(e.code(), e.what());
    } catch (const std::bad_alloc&) {
        // Caught before std::exception so running out of memory keeps its own code instead of
        // becoming an internal error.
        SetLastError(TVC_ERR_NO_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        SetLastError(TVC_ERR_INTERNAL, e.what());
    } catch (...) {
        SetLastError(TVC_ERR_INTERNAL, "unexpected failure");
    }
    return failed;
}

// Every setter goes through here, so settings cannot change while a conversion reads them; a busy
// converter gives TVC_ERR_BUSY and stays unchanged.
TvcConverter* Idle(TvcHandle handle) {
    TvcConverter* c = Checked(handle);
    if (c->busy.load())
        throw Error(TVC_ERR_BUSY, "the converter is converting");
    return c;
}

TvcSource* Unanswered(TvcSourceHandle handle) {
    TvcSource* s = Checked(handle);
    return s;
}

void Require(bool ok, const char* what) {
    if (!ok)
        throw Error(TVC_ERR_BAD_ARGUMENT, what);
}

// Entry `index` of the list, or null when there is none.
const std::string* ListEntryName(TvcListHandle list, int32_t index) {
    // An out-of-range index gives null rather than an error, so each caller picks its own "no
    // entry" result: 0 for the copies, -1 for the length.
    TvcList* l = Checked(list);
    if (index < 0 || size_t(index) >= l->entries.size())
        return nullptr;
    return &l->entries[size_t(index)].name;
}

int32_t CopyName(const std::string& name, char* buffer, size_t bufferSize) {
    // The name needs room for its terminator: a 263-byte name fits a 264-byte buffer, a 264-byte
    // name does not and throws.
    if (name.size() >= bufferSize)
        throw Error(TVC_ERR_NAME_TOO_LONG, "the name of " + std::to_string(name.size()) +
                                               " bytes does not fit a buffer of " +
                                               std::to_string(bufferSize));
    // Copies size + 1 bytes so the terminating zero comes along.
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}

}  // namespace

extern "C" {

TvcHandle TvcCreate(void) {
    return Guard<TvcHandle>(nullptr, [] {
        // FFmpeg prints to stderr by default; a library must not, unless its host asked for it.
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_QUIET);
        // Registering pairs with the removal in TvcFree; handles are checked against this registry
        // before use.
        auto* c = new TvcConverter;
        RegistryOf<TvcConverter>().add(c);
        return c;
    });
}

void TvcFree(TvcHandle converter) {
    Guard(0, [&] {
        // Freeing a null handle is a no-op that sets no error.
        if (!converter)
            return 0;
        // Idle makes freeing a converting converter fail with TVC_ERR_BUSY and leaves it alive.
        TvcConverter* c = Idle(converter);
        RegistryOf<TvcConverter>().remove(c);
        delete c;
        return 0;
    });
}

// Each generated setter stores the callback exactly as given, null included, and only while the
// converter is idle.
#define TVC_ASSIGN(name, field, type)                  \
    int32_t name(TvcHandle converter, type callback) { \
        return Guard(0, [&] {                          \
            Idle(converter)->field = callback;         \
            return 1;                                  \
        });                                            \
    }
TVC_ASSIGN(TvcAssignVideoSource, videoSource, TvcSourceFunc)
TVC_ASSIGN(TvcAssignVideoFunc, videoFunc, TvcVideoFunc)
TVC_ASSIGN(TvcAssignAudioSource, audioSource, TvcSourceFunc)
TVC_ASSIGN(TvcAssignAudioFunc, audioFunc, TvcAudioFunc)
TVC_ASSIGN(TvcAssignProgress, progress, TvcProgressFunc)
TVC_ASSIGN(TvcAssignError, error, TvcErrorFunc)
#undef TVC_ASSIGN

int32_t TvcVideoSetFileName(TvcHandle converter, const char* fileName) {
    return Guard(0, [&] {
        Require(fileName != nullptr, "no file name");
        Idle(converter)->videoFile = fileName;
        return 1;
    });
}

int32_t TvcAudioSetFileName(TvcHandle converter, const char* fileName) {
    return Guard(0, [&] {
        Require(fileName != nullptr, "no file name");
        Idle(converter)->audioFile = fileName;
        return 1;
    });
}

int32_t TvcSetFormatPreset(TvcHandle converter, int32_t family, int32_t ntsc) {
    return Guard(0, [&] {
        TvcConverter* c = Idle(converter);
        // DVD is the only preset; any nonzero `ntsc` selects NTSC, and the sound is reset to 48
        // kHz stereo.
        if (family != TVC_PRESET_DVD)
            throw Error(TVC_ERR_BAD_FORMAT, "unknown format preset");
        c->ntsc = ntsc != 0;
        c->sampleRate = 48000;
        c->channels = 2;
        return 1;
    });
}

int32_t TvcAudioSetFormat(TvcHandle converter, int32_t sampleRate, int32_t channels, int32_t bits) {
    return Guard(0, [&] {
        TvcConverter* c = Idle(converter);
        // Only DVD sound passes; `bits` is checked but not stored, since 16 is the only value
        // accepted.
        if (sampleRate != 48000 || (channels != 1 && channels != 2) || bits != 16)
            throw Error(TVC_ERR_BAD_FORMAT, "DVD sound is 48000 Hz, 16 bits, 1 or 2 channels");
        c->sampleRate = sampleRate;
        c->channels = channels;
        return 1;
    });
}

int32_t TvcVideoSetAspectRatio(TvcHandle converter, int32_t code) {
    return Guard(0, [&] {
        TvcConverter* c = Idle(converter);
        if (code != TVC_ASPECT_4_3 && code != TVC_ASPECT_16_9)
            throw Error(TVC_ERR_BAD_FORMAT, "DVD video is 4:3 (code 2) or 16:9 (code 3)");
        c->aspectCode = code;
        return 1;
    });
}

int32_t TvcVideoSetBitRate(TvcHandle converter, int32_t bitsPerSecond) {
    return Guard(0, [&] {
        TvcConverter* c = Idle(converter);
        // Both bounds are inclusive, so the peak rate itself is accepted.
        if (bitsPerSecond < TVC_DVD_VIDEO_RATE_MIN || bitsPerSecond > TVC_DVD_VIDEO_PEAK_RATE)
            throw Error(TVC_ERR_BAD_ARGUMENT, "DVD video takes 1 to 9 Mbit/s on average");
        c->videoBitRate = bitsPerSecond;
        return 1;
    });
}

int32_t TvcConvert(TvcHandle converter) {
    // Not wrapped in Guard, because busy must be released and the progress callback told even when
    // the run fails.
    ClearLastError();
    TvcConverter* c = nullptr;
    bool expected = false;
    int code = 0;
    std::string text;
    bool ok = false;
    try {
        c = Checked(converter);
        // The atomic exchange claims the converter, so of two concurrent calls only one runs and
        // the other gets TVC_ERR_BUSY.
        if (!c->busy.compare_exchange_strong(expected, true))
            throw Error(TVC_ERR_BUSY, "the converter is converting");
    } catch (const Error& e) {
        SetLastError(e.code(), e.what());
        return 0;
    }
    // Counters reset before startNs is set, so the time queries never pair a new start with the
    // previous run's progress.
    c->abortRequested = false;
    c->framesDone = 0;
    c->samplesDone = 0;
    c->endNs = 0;
    c->startNs = NowNs();
    try {
        ConversionRun run(*c);
        ok = run.run();
        code = run.firstErrorCode();
        text = run.firstErrorText();
        // A run that failed without recording an error still reports one, so a 0 result always
        // comes with a nonzero code.
        if (!ok && code == 0) {
            code = TVC_ERR_INTERNAL;
            text = "the conversion failed";
        }
    } catch (const std::exception& e) {
        ok = false;
        code = TVC_ERR_INTERNAL;
        text = e.what();
    }
    // Setting endNs freezes the elapsed time and makes the remaining time read 0.
    c->endNs = NowNs();
    c->busy = false;
    if (c->progress) {
        // Exceptions from the caller's callback are swallowed so none crosses the C boundary.
        try {
            c->progress(c, TVC_PROGRESS_DONE, c->framesDone.load(), c->samplesDone.load());
        } catch (...) {
        }
    }
    // Set after the callback, so API calls made inside it, which clear the error, cannot erase the
    // run's result.
    SetLastError(code, text);
    return ok ? 1 : 0;
}

int32_t TvcAbort(TvcHandle converter) {
    return Guard(0, [&] {
        // Uses Checked rather than Idle so it works during a conversion; it only raises the flag,
        // and the running conversion is what reacts to it.
        Checked(converter)->abortRequested = true;
        return 1;
    });
}

double TvcGetElapsedTime(TvcHandle converter) {
    return Guard(0.0, [&] {
        TvcConverter* c = Checked(converter);
        const int64_t start = c->startNs.load();
        // A start of 0 means no conversion has ever begun.
        if (start == 0)
            return 0.0;
        const int64_t end = c->endNs.load();
        // An end of 0 means the run is still going, so the time is measured up to now.
        return ((end != 0 ? end : NowNs()) - start) / 1e9;
    });
}

double TvcGetRemainingTime(TvcHandle converter, int64_t totalFrames, int64_t totalSamples) {
    return Guard(-1.0, [&] {
        TvcConverter* c = Checked(converter);
        if (c->startNs.load() == 0)
            return -1.0;
        if (c->endNs.load() != 0)
            return 0.0;
        // Frames take precedence; samples count only when no frame total is given, and a share of
        // 0 or less means no estimate yet.
        double share = -1;
        if (totalFrames > 0)
            share = double(c->framesDone.load()) / double(totalFrames);
        else if (totalSamples > 0)
            share = double(c->samplesDone.load()) / double(totalSamples);
        if (share <= 0)
            return -1.0;
        if (share >= 1)
            return 0.0;
        const double elapsed = (NowNs() - c->startNs.load()) / 1e9;
        // Projects the pace so far: 30 s elapsed at a share of 0.25 gives 30 × 0.75 / 0.25 = 90 s
        // left.
        return elapsed * (1 - share) / share;
    });
}

int32_t TvcMakeTimeStr(double seconds, char* buffer16) {
    return Guard(0, [&] {
        Require(buffer16 != nullptr, "no buffer");
        // The negated comparison also catches NaN, which fails every comparison.
        if (!(seconds >= 0) || !std::isfinite(seconds)) {
            std::snprintf(buffer16, 16, "--:--:--");
            return 1;
        }
        // 3725.4 s rounds to 3725 and prints "1:02:05"; the clamp keeps the longest text at
        // "9999:59:59", 11 bytes with its terminator, inside the 16-byte buffer.
        const long long total = std::min<long long>(std::llround(seconds), 9999LL * 3600 + 3599);
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
        std::memcpy(buffer16, text, std::strlen(text) + 1);  // at most "9999:59:59"
        return 1;
    });
}

TvcListHandle TvcListCreate(void) {
    return Guard<TvcListHandle>(nullptr, [] {
        auto* l = new TvcList;
        RegistryOf<TvcList>().add(l);
        return l;
    });
}

void TvcListFree(TvcListHandle list) {
    Guard(0, [&] {
        if (!list)
            return 0;
        TvcList* l = Checked(list);
        RegistryOf<TvcList>().remove(l);
        delete l;
        return 0;
    });
}

int32_t TvcListAdd(TvcListHandle list, const char* fileName, int32_t kind, int32_t reserved1,
                   int32_t reserved2) {
    return Guard(0, [&] {
        TvcList* l = Checked(list);
        Require(fileName != nullptr, "no file name");
        Require(kind == TVC_LIST_VIDEO || kind == TVC_LIST_AUDIO, "unknown list entry kind");
        // Reserved arguments must be 0 so that later meanings for them are not mistaken for
        // present calls.
        Require(reserved1 == 0 && reserved2 == 0, "reserved arguments must be 0");
        l->entries.push_back({fileName, kind});
        return 1;
    });
}

int64_t TvcListGetFrameCount(TvcListHandle list) {
    return Guard<int64_t>(0, [&] {
        int64_t total = 0;
        // Each file is opened and counted on every call; any failure leaves the loop, and Guard
        // returns 0 with the error set.
        for (const auto& e : Checked(list)->entries)
            total += CountMediaFile(e.name).frames;
        return total;
    });
}

int64_t TvcListGetSampleCount(TvcListHandle list) {
    return Guard<int64_t>(0, [&] {
        int64_t total = 0;
        for (const auto& e : Checked(list)->entries)
            total += CountMediaFile(e.name).samples;
        return total;
    });
}

int32_t TvcListGetName(TvcListHandle list, int32_t index, char* buffer264) {
    return Guard(0, [&] {
        Require(buffer264 != nullptr, "no buffer");
        const std::string* name = ListEntryName(list, index);
        // A missing index returns 0 without setting an error; a name too long for 264 bytes throws
        // instead.
        return name ? CopyName(*name, buffer264, 264) : 0;
    });
}

int32_t TvcListGetNameLength(TvcListHandle list, int32_t index) {
    return Guard(-1, [&] {
        const std::string* name = ListEntryName(list, index);
        if (!name)
            return -1;
        // Keeps the length representable as a positive int32_t, so -1 can only mean "no entry".
        Require(name->size() <= size_t(INT32_MAX - 1), "the name is too long to describe");
        return int32_t(name->size());
    });
}

int32_t TvcListCopyName(TvcListHandle list, int32_t index, char* buffer, int32_t bufferSize) {
    return Guard(0, [&] {
        // A size of 0 is refused because even an empty name needs one byte for its terminator.
        Require(buffer != nullptr && bufferSize > 0, "no buffer");
        const std::string* name = ListEntryName(list, index);
        return name ? CopyName(*name, buffer, size_t(bufferSize)) : 0;
    });
}

int32_t TvcSourceSetFile(TvcSourceHandle source, const char* fileName) {
    return Guard(0, [&] {
        TvcSource* s = Unanswered(source);
        Require(fileName != nullptr, "no file name");
        // Each answer clears the data of the others, so a source holds only the data of the answer
        // it now has.
        s->answer = TvcSource::Answer::File;
        s->file = fileName;
        s->bitmap.reset();
        return 1;
    });
}

int32_t TvcSourceSetDIB(TvcSourceHandle source, const void* bitmap) {
    return Guard(0, [&] {
        TvcSource* s = Unanswered(source);
        // The copy is made before any field changes, so a rejected bitmap leaves the previous
        // answer as it was.
        FramePtr copy = CopyBitmap(bitmap);
        s->answer = TvcSource::Answer::Bitmap;
        s->bitmap = std::move(copy);
        s->file.clear();
        return 1;
    });
}

int32_t TvcSourceSetFrameRate(TvcSourceHandle source, double framesPerSecond) {
    return Guard(0, [&] {
        TvcSource* s = Unanswered(source);
        // Slower than one picture a day or faster than 1000 a second is surely a mistake.
        Require(std::isfinite(framesPerSecond) && framesPerSecond >= 1.0 / 86400 && framesPerSecond <= 1000,
                "frame rate out of range");
        s->framesPerSecond = framesPerSecond;
        return 1;
    });
}

int32_t TvcSourceFinished(TvcSourceHandle source) {
    return Guard(0, [&] {
        TvcSource* s = Unanswered(source);
        s->answer = TvcSource::Answer::Finished;
        s->bitmap.reset();
        s->file.clear();
        return 1;
    });
}

int32_t TvcImgShowInRect(TvcImageHandle image, const TvcCanvas* canvas, int32_t left, int32_t top,
                         int32_t width, int32_t height, int32_t flags) {
    return Guard(0, [&] {
        TvcImage* img = Checked(image);
        // The stride must hold a full row of 4-byte pixels.
        Require(canvas && canvas->bits && canvas->width > 0 && canvas->height > 0 &&
                    canvas->stride >= canvas->width * 4,
                "invalid canvas");
        Require(flags == 0, "flags must be 0");
        Require(width > 0 && height > 0 && width <= 16384 && height <= 16384, "invalid rectangle");
        auto* bits = static_cast<uint8_t*>(canvas->bits);
        // Clips to the canvas: a rectangle at x -10 with width 100 on a 50-wide canvas writes
        // columns 0 to 49, starting 10 pixels into the source row.
        auto fill = [&](int x0, int y0, int w, int h, const uint8_t* from, int fromStride) {
            // Copies (or, without `from`, blacks out) the part of the rectangle inside the canvas.
            const int x1 = std::max(x0, 0), y1 = std::max(y0, 0);
            const int x2 = std::min(x0 + w, canvas->width), y2 = std::min(y0 + h, canvas->height);
            for (int y = y1; y < y2; ++y) {
                // The stride is in bytes, so the row address is computed from the byte pointer
                // before it is viewed as pixels.
                auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * canvas->stride);
                if (from)
                    std::memcpy(row + x1, from + size_t(y - y0) * fromStride + size_t(x1 - x0) * 4,
                                size_t(std::max(0, x2 - x1)) * 4);
                else
                    for (int x = x1; x < x2; ++x)
                        row[x] = 0xFF000000u;
            }
        };
        // The whole rectangle is blacked first, so the bands left around the fitted picture read
        // as letterbox bars.
        fill(left, top, width, height, nullptr, 0);
        const AVFrame* f = img->frame;
        // `r` is the picture's place inside the rectangle, offset by r.x and r.y and shaped by the
        // image's display aspect.
        const Rect r = FitRect(width, height, AVRational{width, height}, img->displayAspect);
        // FitRect keeps even sizes for 4:2:0; a preview may use odd ones, so round only what must be.
        SwsContext* sws = sws_getCachedContext(img->scaler->release(), f->width, f->height,
                                               AVPixelFormat(f->format), r.width, r.height, AV_PIX_FMT_RGB32,
                                               SWS_BILINEAR, nullptr, nullptr, nullptr);
        // The released scaler is either reused or freed by sws_getCachedContext, so the owner
        // takes whatever it returns, even null.
        img->scaler->reset(sws);
        if (!sws)
            throw Error(TVC_ERR_INTERNAL, "cannot scale the picture");
        std::vector<uint8_t> scaled(size_t(r.width) * r.height * 4);
        uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {r.width * 4, 0, 0, 0};
        // The whole source height is scaled into the packed buffer, with a row stride of exactly
        // r.width × 4 bytes.
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        fill(left + r.x, top + r.y, r.width, r.height, scaled.data(), r.width * 4);
        return 1;
    });
}

// Not guarded, so reading the error does not clear it.
int32_t TvcGetError(void) {
    return LastErrorCode();
}
const char* TvcGetErrorStr(void) {
    return LastErrorText();
}

}  // extern "C"

// The exported Grab interface: handle look-up, locking, admission by state, and the property checks.
// No exception leaves these functions.

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "capture_object.h"
#include "capture_run.h"
#include "framecap.h"
#include "output_hooks.h"
#include "text.h"
#include "x11/display.h"

using namespace slidora::framecap;

namespace {

// Admission masks, tested as mask & state.
constexpr int32_t kIdleOnly = GRAB_STATE_IDLE;
// All bits are set here, but Call tests for this value by name instead of relying on the mask.
constexpr int32_t kAnyState = -1;
// Stop is admitted in every state except idle and finishing.
constexpr int32_t kStopMask = GRAB_STATE_STARTING | GRAB_STATE_CAPTURING | GRAB_STATE_PAUSED;
// Pause is admitted while starting or capturing, but not while already paused.
constexpr int32_t kPauseMask = GRAB_STATE_STARTING | GRAB_STATE_CAPTURING;
constexpr int32_t kResumeMask = GRAB_STATE_PAUSED;
constexpr int32_t kCapturingMask = GRAB_STATE_CAPTURING;

// Runs work on a known handle with its lock held; work returns a GRAB_ERR_* code.
template <typename Work>
GRAB_BOOL Call(GrabCapture handle, int32_t admitted, Work&& work) {
    // LockedObject looks the handle up and holds the object's lock for the whole call. An unknown
    // handle returns 0 without storing any error, since there is no object to store it in.
    try {
        LockedObject object(handle);
        if (!object)
            return 0;
        // Every call starts by clearing the last error, so GrabGetLastError describes the most
        // recent call.
        object->lastError = GRAB_ERR_NONE;
        if (admitted != kAnyState && !(admitted & object->state)) {
            object->lastError = GRAB_ERR_STATE;
            // A failing call also drops any pending capture failure, so GrabGetLastError reports
            // this call's error rather than an older one.
            object->captureError = GRAB_ERR_NONE;
            return 0;
        }
        const int32_t error = work(*object);
        if (error != GRAB_ERR_NONE) {
            object->lastError = error;
            object->captureError = GRAB_ERR_NONE;
            return 0;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        // The object may be gone only if the look-up itself failed; report through it when we can.
    } catch (...) {
    }
    // The first lock was released while unwinding, so the handle is looked up again to record
    // GRAB_ERR_RESOURCE if the object still exists.
    try {
        LockedObject object(handle);
        if (object) {
            object->lastError = GRAB_ERR_RESOURCE;
            object->captureError = GRAB_ERR_NONE;
        }
    } catch (...) {
    }
    return 0;
}

// Queries: no state check, value or the family's failure value. Like every other call they clear the
// last error; a capture's own failure waits in captureError for GrabGetLastError.
template <typename T, typename Read>
T Query(GrabCapture handle, T failure, Read&& read) {
    // Failure values distinguish "no answer" from real values: -1 for counts and rates, idle for
    // state.
    try {
        LockedObject object(handle);
        if (!object)
            return failure;
        object->lastError = GRAB_ERR_NONE;
        return read(*object);
    } catch (...) {
        return failure;
    }
}

// A setter of one plain value, admitted only while idle.
template <typename Store>
GRAB_BOOL SetIdle(GrabCapture handle, Store&& store) {
    // The state check comes before store runs, so a setter called outside idle changes nothing and
    // fails with GRAB_ERR_STATE.
    return Call(handle, kIdleOnly, [&](GrabCaptureObject& o) { return store(o.properties); });
}

template <typename Load>
GRAB_BOOL Get(GrabCapture handle, const void* required, Load&& load) {
    // A null required pointer fails with GRAB_ERR_PARAMETER before anything is written. Getters
    // with several mandatory outputs pass nullptr when any of them is null.
    return Call(handle, kAnyState, [&](GrabCaptureObject& o) {
        if (!required)
            return GRAB_ERR_PARAMETER;
        load(o.properties);
        return GRAB_ERR_NONE;
    });
}

// Normalises any non-zero flag to 1, so getters return exactly 0 or 1.
int32_t Bool(int32_t v) {
    return v ? 1 : 0;
}

bool CopyOut(const std::u16string& text, char16_t* out) {
    // Copies the text with its terminator; the caller's buffer must hold size() + 1 characters.
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return true;
}

bool CopyOut(const std::u16string& text, char* out) {
    std::string utf8;
    // A failed conversion to UTF-8 returns false, which GetString and GetTempFolder report as
    // GRAB_ERR_PARAMETER.
    if (!StoredToUtf8(text, utf8))
        return false;
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return true;
}

// The overload is picked by character type, so each A and W export shares one template.
bool ToStored(const char* text, std::u16string& out) {
    return Utf8ToStored(text, out);
}
bool ToStored(const char16_t* text, std::u16string& out) {
    return Utf16ToStored(text, out);
}

// A string property where null sets the empty text.
using StringField = std::u16string CaptureProperties::*;

template <typename Char>
GRAB_BOOL SetString(GrabCapture handle, StringField field, const Char* text) {
    return SetIdle(handle, [&](CaptureProperties& p) {
        // A null text leaves stored empty and so clears the field. A failed conversion returns
        // before the assignment, so the old value stays.
        std::u16string stored;
        if (text && !ToStored(text, stored))
            return GRAB_ERR_PARAMETER;
        p.*field = std::move(stored);
        return GRAB_ERR_NONE;
    });
}

template <typename Char>
GRAB_BOOL GetString(GrabCapture handle, StringField field, Char* out) {
    return Call(handle, kAnyState, [&](GrabCaptureObject& o) {
        if (!out || !CopyOut(o.properties.*field, out))
            return GRAB_ERR_PARAMETER;
        return GRAB_ERR_NONE;
    });
}

template <typename Char>
GRAB_BOOL SetTempFolder(GrabCapture handle, const Char* folder, const Char* prefix) {
    return SetIdle(handle, [&](CaptureProperties& p) {
        std::u16string storedFolder, storedPrefix;
        // The folder is mandatory. A null prefix keeps the previous prefix rather than clearing
        // it.
        if (!folder || !ToStored(folder, storedFolder))
            return GRAB_ERR_PARAMETER;
        // The folder is kept even when the prefix then fails.
        p.tempFolder = std::move(storedFolder);
        if (prefix) {
            if (!ToStored(prefix, storedPrefix))
                return GRAB_ERR_PARAMETER;
            p.tempPrefix = std::move(storedPrefix);
        }
        return GRAB_ERR_NONE;
    });
}

template <typename Char>
GRAB_BOOL GetTempFolder(GrabCapture handle, Char* folder, Char* prefix) {
    return Call(handle, kAnyState, [&](GrabCaptureObject& o) {
        // The prefix output is optional; when it is given, the buffer must hold the prefix in
        // full.
        if (!folder || !CopyOut(o.properties.tempFolder, folder))
            return GRAB_ERR_PARAMETER;
        if (prefix && !CopyOut(o.properties.tempPrefix, prefix))
            return GRAB_ERR_PARAMETER;
        return GRAB_ERR_NONE;
    });
}

template <typename Char>
GrabCapture Create(const Char*) {
    try {
        auto* object = new GrabCaptureObject;
        Registry& registry = Registry::instance();
        std::lock_guard lock(registry.mutex());
        try {
            registry.insert(object);
        } catch (...) {
            delete object;
            return nullptr;
        }
        return object;
    } catch (...) {
        return nullptr;
    }
}

int32_t DeviceCount() {
    // The device-count hook may be absent, and a missing hook counts as zero devices.
    return AudioInputDeviceCount ? AudioInputDeviceCount() : 0;
}

int32_t Start(GrabCaptureObject& o) {
    CaptureProperties& p = o.properties;
    // Without this reset, GrabGetLastError could later report a failure from a run that has
    // already ended.
    o.captureError = GRAB_ERR_NONE;  // what an earlier capture ended with is no news about this one
    // The last run goes now. Its thread may still be in its final state callback (the state is already
    // idle then), and that callback may be calling us: joining it here, under the object lock, could
    // deadlock, so such a run is set aside until it has ended.
    std::erase_if(o.retired, [](const auto& run) { return run->ended(); });
    if (o.run && !o.run->ended())
        o.retired.push_back(std::move(o.run));
    // An ended run is destroyed here, and so is an empty one.
    o.run.reset();

    OutputSettings output;
    if (p.output == GRAB_OUTPUT_AVI) {
        // Output to a file needs a temporary folder, which also guarantees that output.tempFolder
        // is not empty further down.
        if (p.tempFolder.empty())
            return GRAB_ERR_TEMP_FOLDER;
        if (p.showSaveDialog) {
            if (!ChooseSaveFileName)
                return GRAB_ERR_RESOURCE;
            std::string chosen;
            const DialogResult result = ChooseSaveFileName(p.saveDialogOwner, chosen);
            if (result == DialogResult::Unavailable)
                return GRAB_ERR_RESOURCE;
            if (result == DialogResult::Cancelled)
                return GRAB_ERR_NONE;  // nothing starts
            std::u16string stored;
            if (!Utf8ToStored(chosen.c_str(), stored))
                return GRAB_ERR_FILE_NAME;
            // The chosen name is stored in the properties, so GrabGetFileName returns it
            // afterwards.
            p.outputFileName = std::move(stored);
        }
        if (p.outputFileName.empty() || !StoredToUtf8(p.outputFileName, output.outputFileName))
            return GRAB_ERR_FILE_NAME;
        // Any existing output file is removed first. A missing file is fine; any other unlink
        // failure, such as no permission, stops the start.
        if (unlink(output.outputFileName.c_str()) != 0 && errno != ENOENT)
            return GRAB_ERR_FILE_CREATE;
    }
    // With neither a file nor a video callback, nothing would consume the frames.
    if (p.output == GRAB_OUTPUT_NONE && !p.videoCallback)
        return GRAB_ERR_NO_OUTPUT;

    std::string displayName;
    if (!StoredToUtf8(p.displayName, displayName))
        return GRAB_ERR_RESOURCE;
    GrabRect requested = p.region;
    if (p.inputMode == GRAB_INPUT_SCREEN || p.inputMode == GRAB_INPUT_WINDOW) {
        XConnection x(displayName);
        // Screen mode turns the desktop bounds into edges: x 0 and width 1920 give left 0 and
        // right 1920.
        if (p.inputMode == GRAB_INPUT_SCREEN) {
            if (!x.ok())
                return GRAB_ERR_RESOURCE;
            const Area d = x.desktopBounds();
            requested = {d.x, d.y, d.x + d.width, d.y + d.height};
        } else {
            const auto rect = x.windowRect(xcb_window_t(p.window));
            // X window ids are 32 bits wide, so a larger handle value is refused as an area error.
            if (p.window > 0xFFFFFFFFul || !rect)
                return GRAB_ERR_AREA;
            requested = {rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
        }
    } else if (requested.top >= requested.bottom || requested.left >= requested.right) {
        return GRAB_ERR_PARAMETER;
    }

    if (p.audioSource == GRAB_AUDIO_DEVICE && p.output == GRAB_OUTPUT_AVI) {
        const int32_t count = DeviceCount();
        // The device is compared unsigned, so -1 passes as its own case while -2 becomes
        // 0xFFFFFFFE and fails as out of range.
        if (count <= 0 || (p.audioCaptureDevice != -1 && uint32_t(p.audioCaptureDevice) >= uint32_t(count)))
            return GRAB_ERR_AUDIO_DEVICE;
        GrabWaveFormatEx format;
        std::memcpy(&format, p.aviAudioFormat.data(), sizeof format);
        // Only PCM is checked against the PCM rules here; other tags go on to the capture file.
        if (format.wFormatTag == GRAB_WAVE_FORMAT_PCM && !MeetsPcmRules(format))
            return GRAB_ERR_AUDIO_FORMAT;
    }

    std::unique_ptr<CaptureFile> file;
    if (p.output == GRAB_OUTPUT_AVI) {
        if (!StoredToUtf8(p.tempFolder, output.tempFolder) || !StoredToUtf8(p.tempPrefix, output.tempPrefix))
            return GRAB_ERR_RESOURCE;
        // Appends a slash if needed, so the prefix can be added straight after the folder. back()
        // is valid because the folder was checked non-empty above.
        if (output.tempFolder.back() != '/')
            output.tempFolder.push_back('/');
        output.videoCodec = p.videoCodec;
        output.quality = p.quality;
        output.keyFrameRate = p.keyFrameRate;
        output.dataRate = p.dataRate;
        output.interleaveMode = p.interleaveMode;
        output.interleaveValue = p.interleaveValue;
        output.audioSource = p.audioSource;
        output.audioDevice = p.audioCaptureDevice;
        output.mute = p.muteAudio != 0;
        output.aviAudioFormat = p.aviAudioFormat;
        output.appAudioFormat = p.appAudioFormat;
        // The capture-file hook may be absent, which is reported as a resource error.
        if (!MakeCaptureFile)
            return GRAB_ERR_RESOURCE;
        int32_t error = GRAB_ERR_NONE;
        file = MakeCaptureFile(output, error);
        if (!file)
            return error ? error : GRAB_ERR_RESOURCE;
    }

    // The run is stored only after prepare succeeds, so a failed start leaves o.run empty and the
    // state idle.
    auto run = std::make_unique<CaptureRun>(o);
    const int32_t error = run->prepare(requested, displayName, std::move(file), output);
    if (error != GRAB_ERR_NONE)
        return error;  // the run and its temporary file go here
    o.run = std::move(run);
    return GRAB_ERR_NONE;
}

}  // namespace

extern "C" {

GrabCapture GrabCreateCaptureA(const char* reserved) {
    return Create(reserved);
}
GrabCapture GrabCreateCaptureW(const char16_t* reserved) {
    return Create(reserved);
}

// Takes the registry lock before the object lock, the same order Create uses for the registry.
GRAB_BOOL GrabDestroyCapture(GrabCapture capture) {
    try {
        Registry& registry = Registry::instance();
        std::unique_lock registryLock(registry.mutex());
        if (!registry.contains(capture))
            return 0;
        std::unique_lock objectLock(capture->lock);
        capture->lastError = GRAB_ERR_NONE;
        // A run's own thread would wait for itself below, so destruction is refused from the
        // current run's thread or any retired run's thread.
        bool onOwnThread = capture->run && capture->run->onCaptureThread();
        for (const auto& run : capture->retired)
            onOwnThread = onOwnThread || run->onCaptureThread();
        if (capture->state == GRAB_STATE_FINISHING || onOwnThread) {
            // Finishing moves the file into place; from the run's own callback the wait would never end.
            capture->lastError = GRAB_ERR_STATE;
            capture->captureError = GRAB_ERR_NONE;
            return 0;
        }
        // Removing the object from the registry first makes every later look-up of this handle
        // fail.
        registry.remove(capture);
        // Nobody can reach the object any more: the registry lock need not be held through the wait,
        // which keeps callbacks of other captures from blocking on it.
        registryLock.unlock();
        if (capture->run) {
            // The run is aborted and then awaited, so its thread is gone before the object is
            // deleted.
            capture->run->abort(true);
            capture->run->waitEnded();
        }
        // The lock is a member of the object, so it must be released before delete; unlocking it
        // afterwards would touch freed memory.
        objectLock.unlock();
        delete capture;
        return 1;
    } catch (...) {
        return 0;
    }
}

GRAB_BOOL GrabStartCapture(GrabCapture capture) {
    return Call(capture, kIdleOnly, Start);
}

GRAB_BOOL GrabStopCapture(GrabCapture capture) {
    return Call(capture, kStopMask, [](GrabCaptureObject& o) {
        if (o.run)
            o.run->stop();
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabPauseCapture(GrabCapture capture) {
    return Call(capture, kPauseMask, [](GrabCaptureObject& o) {
        if (o.run)
            o.run->pause();
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabResumeCapture(GrabCapture capture) {
    return Call(capture, kResumeMask, [](GrabCaptureObject& o) {
        if (o.run)
            o.run->resume();
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabAbortCapture(GrabCapture capture) {
    // All states are admitted so that this lambda can refuse idle and finishing itself.
    return Call(capture, kAnyState, [](GrabCaptureObject& o) {
        if (o.state == GRAB_STATE_IDLE || o.state == GRAB_STATE_FINISHING)
            return GRAB_ERR_STATE;
        if (o.run)
            o.run->abort(false);
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabCaptureEvent(GrabCapture capture) {
    return Call(capture, kCapturingMask, [](GrabCaptureObject& o) {
        if (o.run)
            o.run->captureEvent();
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabAppAudio(GrabCapture capture, int32_t reserved, uint32_t byteCount, const void* data) {
    bool silentFailure = false;
    const GRAB_BOOL result = Call(capture, kCapturingMask, [&](GrabCaptureObject& o) {
        const GrabWaveFormatEx& f = o.properties.appAudioFormat;
        // byteCount must be a whole number of blocks: with nBlockAlign 4, 8 bytes pass and 6 bytes
        // fail.
        if (!data || f.nBlockAlign == 0 || byteCount % f.nBlockAlign != 0)
            return GRAB_ERR_PARAMETER;
        bool recorderRuns = false;
        // Without file output or a run, nothing is written, and that also counts as writing 0
        // bytes.
        const int32_t written = o.properties.output == GRAB_OUTPUT_AVI && o.run
                                    ? o.run->submitAudio(reserved, byteCount, data, recorderRuns)
                                    : 0;
        silentFailure = written == 0;  // 0 without an error code
        return GRAB_ERR_NONE;
    });
    // A silent failure returns 0 while the last error stays GRAB_ERR_NONE.
    return result && !silentFailure ? 1 : 0;
}

GRAB_BOOL GrabPaletteChanged(GrabCapture capture) {
    return Call(capture, kAnyState, [](GrabCaptureObject& o) {
        if (o.run)
            o.run->paletteChanged();
        return GRAB_ERR_NONE;
    });
}

int32_t GrabGetCaptureState(GrabCapture capture) {
    // An unknown handle reads as idle.
    return Query<int32_t>(capture, GRAB_STATE_IDLE, [](GrabCaptureObject& o) { return o.state.load(); });
}
int32_t GrabGetFrameCount(GrabCapture capture) {
    return Query<int32_t>(capture, -1,
                          [](GrabCaptureObject& o) { return o.statistics.framePosition.load(); });
}
int32_t GrabGetDroppedFrameCount(GrabCapture capture) {
    return Query<int32_t>(capture, -1,
                          [](GrabCaptureObject& o) { return o.statistics.droppedFrames.load(); });
}
int32_t GrabGetMediaLength(GrabCapture capture) {
    return Query<int32_t>(capture, -1, [](GrabCaptureObject& o) { return o.statistics.mediaLength.load(); });
}
float GrabGetEffectiveFrameRate(GrabCapture capture) {
    return Query<float>(capture, -1.0f,
                        [](GrabCaptureObject& o) { return o.statistics.effectiveRate.load(); });
}
// This function takes the lock directly rather than through Query, because an unknown handle must
// return GRAB_ERR_PARAMETER.
int32_t GrabGetLastError(GrabCapture capture) {
    try {
        LockedObject object(capture);
        if (!object)
            return GRAB_ERR_PARAMETER;
        // The capture's failure becomes the last error once read, so reading again gives it again.
        if (const int32_t pending = object->captureError.exchange(GRAB_ERR_NONE))
            object->lastError = pending;
        return object->lastError;
    } catch (...) {
        return GRAB_ERR_PARAMETER;
    }
}
int32_t GrabGetAudioDevices(GrabCapture capture) {
    // The handle only has to exist; the count does not depend on the capture.
    return Query<int32_t>(capture, -1, [](GrabCaptureObject&) { return DeviceCount(); });
}

GRAB_BOOL GrabSetInput(GrabCapture capture, int32_t mode, GrabWindow window, const GrabRect* rect) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // The mode must lie in the range from screen to region. The window is stored unchecked and
        // validated only in Start.
        if (mode < GRAB_INPUT_SCREEN || mode > GRAB_INPUT_REGION)
            return GRAB_ERR_PARAMETER;
        p.inputMode = mode;
        p.window = window;
        // A null rectangle keeps the previously stored region.
        if (rect)
            p.region = *rect;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetInput(GrabCapture capture, int32_t* mode, GrabWindow* window, GrabRect* rect) {
    return Get(capture, mode, [&](const CaptureProperties& p) {
        *mode = p.inputMode;
        if (window)
            *window = p.window;
        if (rect)
            *rect = p.region;
    });
}

GRAB_BOOL GrabSetOutput(GrabCapture capture, int32_t output) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (output != GRAB_OUTPUT_NONE && output != GRAB_OUTPUT_AVI)
            return GRAB_ERR_PARAMETER;
        p.output = output;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetOutput(GrabCapture capture, int32_t* output) {
    return Get(capture, output, [&](const CaptureProperties& p) { *output = p.output; });
}

GRAB_BOOL GrabSetCaptureFrameRate(GrabCapture capture, int32_t count, int32_t per, int32_t unit) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (!IsValidFrameRate(count, per, unit))
            return GRAB_ERR_PARAMETER;
        p.setCaptureRate({count, per, unit});
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetCaptureFrameRate(GrabCapture capture, int32_t* count, int32_t* per, int32_t* unit) {
    // All three outputs are required, and nullptr is passed when any of them is missing.
    return Get(capture, count && per && unit ? count : nullptr, [&](const CaptureProperties& p) {
        const FrameRate r = p.captureRate();
        *count = r.count;
        *per = r.per;
        *unit = r.unit;
    });
}

GRAB_BOOL GrabSetRecordCursor(GrabCapture capture, int32_t on) {
    // The cursor flag is admitted in any state, so it can be switched during a capture; the field
    // is read with load, meaning it is atomic.
    return Call(capture, kAnyState, [&](GrabCaptureObject& o) {
        o.properties.recordCursor = Bool(on);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetRecordCursor(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.recordCursor.load(); });
}

GRAB_BOOL GrabSetAudioSource(GrabCapture capture, int32_t source) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (source < GRAB_AUDIO_NONE || source > GRAB_AUDIO_APPLICATION)
            return GRAB_ERR_PARAMETER;
        p.audioSource = source;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAudioSource(GrabCapture capture, int32_t* source) {
    return Get(capture, source, [&](const CaptureProperties& p) { *source = p.audioSource; });
}

GRAB_BOOL GrabSetAudioCaptureDevice(GrabCapture capture, int32_t device) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // The device is not range-checked here; Start checks it against the current device count.
        p.audioCaptureDevice = device;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAudioCaptureDevice(GrabCapture capture, int32_t* device) {
    return Get(capture, device, [&](const CaptureProperties& p) { *device = p.audioCaptureDevice.load(); });
}

GRAB_BOOL GrabSetOptimalCaptureFrameRate(GrabCapture capture, int32_t on) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.optimalCaptureFrameRate = Bool(on);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetOptimalCaptureFrameRate(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.optimalCaptureFrameRate; });
}

GRAB_BOOL GrabSetHideCaptureRectangle(GrabCapture capture, int32_t on) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.hideCaptureRectangle = Bool(on);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetHideCaptureRectangle(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.hideCaptureRectangle; });
}

GRAB_BOOL GrabSetRoundFrameSize(GrabCapture capture, uint32_t multiple) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // Multiples from 1 to 16 are accepted, so 0 and 17 are refused.
        if (multiple < 1 || multiple > 16)
            return GRAB_ERR_PARAMETER;
        p.roundFrameSize = multiple;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetRoundFrameSize(GrabCapture capture, int32_t* multiple) {
    return Get(capture, multiple, [&](const CaptureProperties& p) { *multiple = int32_t(p.roundFrameSize); });
}

GRAB_BOOL GrabSetBoostPriority(GrabCapture capture, int32_t on) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.boostPriority = Bool(on);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetBoostPriority(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.boostPriority; });
}

GRAB_BOOL GrabSetCaptureMode(GrabCapture capture, int32_t mode) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (mode < GRAB_CAPTURE_MODE_CONTINUOUS || mode > GRAB_CAPTURE_MODE_ON_EVENT)
            return GRAB_ERR_PARAMETER;
        p.captureMode = mode;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetCaptureMode(GrabCapture capture, int32_t* mode) {
    return Get(capture, mode, [&](const CaptureProperties& p) { *mode = p.captureMode; });
}

GRAB_BOOL GrabSetCaptureAppAudioFormat(GrabCapture capture, const GrabWaveFormatEx* format) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (!format)
            return GRAB_ERR_PARAMETER;
        // Only formats that meet the PCM rules are accepted. cbSize is zeroed because only the
        // header is kept.
        if (!MeetsPcmRules(*format))
            return GRAB_ERR_AUDIO_FORMAT;
        p.appAudioFormat = *format;
        p.appAudioFormat.cbSize = 0;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetCaptureAppAudioFormat(GrabCapture capture, GrabWaveFormatEx* format) {
    return Get(capture, format, [&](const CaptureProperties& p) { *format = p.appAudioFormat; });
}

GRAB_BOOL GrabSetMuteAudio(GrabCapture capture, int32_t on) {
    return Call(capture, kAnyState, [&](GrabCaptureObject& o) {
        o.properties.muteAudio = Bool(on);
        // The stored flag always changes, but it reaches a running capture only when it writes a
        // file with audio.
        if (o.run && o.state != GRAB_STATE_IDLE && o.properties.output == GRAB_OUTPUT_AVI &&
            o.properties.audioSource != GRAB_AUDIO_NONE)
            o.run->setMute(on != 0);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetMuteAudio(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.muteAudio.load(); });
}

GRAB_BOOL GrabSetStateChangeCallback(GrabCapture capture, GrabStateCallback callback, int32_t userValue) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.stateCallback = callback;
        p.stateCallbackUser = userValue;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetStateChangeCallback(GrabCapture capture, GrabStateCallback* callback, int32_t* userValue) {
    return Get(capture, callback, [&](const CaptureProperties& p) {
        *callback = p.stateCallback;
        if (userValue)
            *userValue = p.stateCallbackUser;
    });
}

GRAB_BOOL GrabSetErrorCallback(GrabCapture capture, GrabErrorCallback callback, int32_t userValue) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.errorCallback = callback;
        p.errorCallbackUser = userValue;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetErrorCallback(GrabCapture capture, GrabErrorCallback* callback, int32_t* userValue) {
    return Get(capture, callback, [&](const CaptureProperties& p) {
        *callback = p.errorCallback;
        if (userValue)
            *userValue = p.errorCallbackUser;
    });
}

GRAB_BOOL GrabSetVideoCallback(GrabCapture capture, GrabVideoCallback callback, int32_t cursorFlag,
                               int32_t userValue) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.videoCallback = callback;
        p.videoCallbackCursor = cursorFlag;
        p.videoCallbackUser = userValue;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetVideoCallback(GrabCapture capture, GrabVideoCallback* callback, int32_t* cursorFlag,
                               int32_t* userValue) {
    // Both the callback and the cursor flag are required; the user value is optional.
    return Get(capture, callback && cursorFlag ? callback : nullptr, [&](const CaptureProperties& p) {
        *callback = p.videoCallback;
        *cursorFlag = p.videoCallbackCursor;
        if (userValue)
            *userValue = p.videoCallbackUser;
    });
}

GRAB_BOOL GrabSetFileSaveDialog(GrabCapture capture, int32_t on) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.showSaveDialog = Bool(on);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetFileSaveDialog(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.showSaveDialog; });
}

GRAB_BOOL GrabSetFileSaveDialogOwnerWindow(GrabCapture capture, GrabWindow owner) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.saveDialogOwner = owner;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetFileSaveDialogOwnerWindow(GrabCapture capture, GrabWindow* owner) {
    return Get(capture, owner, [&](const CaptureProperties& p) { *owner = p.saveDialogOwner; });
}

GRAB_BOOL GrabSetFileNameA(GrabCapture capture, const char* fileName) {
    return SetString(capture, &CaptureProperties::outputFileName, fileName);
}
GRAB_BOOL GrabSetFileNameW(GrabCapture capture, const char16_t* fileName) {
    return SetString(capture, &CaptureProperties::outputFileName, fileName);
}
GRAB_BOOL GrabGetFileNameA(GrabCapture capture, char* fileName) {
    return GetString(capture, &CaptureProperties::outputFileName, fileName);
}
GRAB_BOOL GrabGetFileNameW(GrabCapture capture, char16_t* fileName) {
    return GetString(capture, &CaptureProperties::outputFileName, fileName);
}

GRAB_BOOL GrabSetDisplayNameA(GrabCapture capture, const char* displayName) {
    return SetString(capture, &CaptureProperties::displayName, displayName);
}
GRAB_BOOL GrabSetDisplayNameW(GrabCapture capture, const char16_t* displayName) {
    return SetString(capture, &CaptureProperties::displayName, displayName);
}
GRAB_BOOL GrabGetDisplayNameA(GrabCapture capture, char* displayName) {
    return GetString(capture, &CaptureProperties::displayName, displayName);
}
GRAB_BOOL GrabGetDisplayNameW(GrabCapture capture, char16_t* displayName) {
    return GetString(capture, &CaptureProperties::displayName, displayName);
}

GRAB_BOOL GrabSetTempFolderA(GrabCapture capture, const char* folder, const char* prefix) {
    return SetTempFolder(capture, folder, prefix);
}
GRAB_BOOL GrabSetTempFolderW(GrabCapture capture, const char16_t* folder, const char16_t* prefix) {
    return SetTempFolder(capture, folder, prefix);
}
GRAB_BOOL GrabGetTempFolderA(GrabCapture capture, char* folder, char* prefix) {
    return GetTempFolder(capture, folder, prefix);
}
GRAB_BOOL GrabGetTempFolderW(GrabCapture capture, char16_t* folder, char16_t* prefix) {
    return GetTempFolder(capture, folder, prefix);
}

GRAB_BOOL GrabSetAviDataRate(GrabCapture capture, int32_t kilobytesPerSecond) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // The data rate is stored as given; the compressor dialog treats 0 or less as no limit.
        p.dataRate = kilobytesPerSecond;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviDataRate(GrabCapture capture, int32_t* kilobytesPerSecond) {
    return Get(capture, kilobytesPerSecond,
               [&](const CaptureProperties& p) { *kilobytesPerSecond = p.dataRate; });
}

GRAB_BOOL GrabSetAviQuality(GrabCapture capture, uint32_t quality) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // A value of -1, arriving as 0xFFFFFFFF, selects the default quality. Otherwise 0 to 10000
        // is accepted, in hundredths, so 10001 is refused.
        if (int32_t(quality) != -1 && quality > 10000)
            return GRAB_ERR_PARAMETER;
        p.quality = int32_t(quality);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviQuality(GrabCapture capture, int32_t* quality) {
    return Get(capture, quality, [&](const CaptureProperties& p) { *quality = p.quality; });
}

GRAB_BOOL GrabSetAviKeyframeRate(GrabCapture capture, int32_t everyFrames) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.keyFrameRate = everyFrames;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviKeyframeRate(GrabCapture capture, int32_t* everyFrames) {
    return Get(capture, everyFrames, [&](const CaptureProperties& p) { *everyFrames = p.keyFrameRate; });
}

GRAB_BOOL GrabSetAviVideoCodec(GrabCapture capture, uint32_t fourcc) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.videoCodec = fourcc;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviVideoCodec(GrabCapture capture, int32_t* fourcc) {
    return Get(capture, fourcc, [&](const CaptureProperties& p) { *fourcc = int32_t(p.videoCodec); });
}

GRAB_BOOL GrabSetAviAudioFormat(GrabCapture capture, const GrabWaveFormatEx* format) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (!format)
            return GRAB_ERR_PARAMETER;
        const auto* bytes = reinterpret_cast<const uint8_t*>(format);
        // Copies the header plus cbSize extra bytes, so the source must really hold that many
        // bytes.
        p.aviAudioFormat.assign(bytes, bytes + sizeof(GrabWaveFormatEx) + format->cbSize);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviAudioFormat(GrabCapture capture, GrabWaveFormatEx* format, uint32_t* size) {
    return Call(capture, kAnyState, [&](GrabCaptureObject& o) {
        if (!size)
            return GRAB_ERR_PARAMETER;
        const uint32_t needed = uint32_t(o.properties.aviAudioFormat.size());
        // With a null format, only the needed size is returned, so callers can allocate and then
        // call again.
        if (!format) {
            *size = needed;
            return GRAB_ERR_NONE;
        }
        // *size is the buffer's capacity; a buffer smaller than the stored format is refused and
        // not written.
        if (*size < needed)
            return GRAB_ERR_PARAMETER;
        std::memcpy(format, o.properties.aviAudioFormat.data(), needed);
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabSetAviInterleave(GrabCapture capture, int32_t mode, int32_t value) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // Mode 0 turns interleaving off and keeps the old value for later use.
        if (mode == 0) {
            p.interleaveMode = 0;
            return GRAB_ERR_NONE;
        }
        // Modes 1 and 2 need a non-zero value, so mode 1 with 0 is refused and changes nothing.
        if ((mode != 1 && mode != 2) || value == 0)
            return GRAB_ERR_PARAMETER;
        p.interleaveMode = mode;
        p.interleaveValue = value;
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviInterleave(GrabCapture capture, int32_t* mode, int32_t* value) {
    return Get(capture, mode, [&](const CaptureProperties& p) {
        *mode = p.interleaveMode;
        if (value)
            *value = p.interleaveValue;
    });
}

GRAB_BOOL GrabSetAviCustomPlaybackFrameRate(GrabCapture capture, int32_t on) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        p.customPlaybackFrameRate = Bool(on);
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviCustomPlaybackFrameRate(GrabCapture capture, int32_t* on) {
    return Get(capture, on, [&](const CaptureProperties& p) { *on = p.customPlaybackFrameRate; });
}

GRAB_BOOL GrabSetAviPlaybackFrameRate(GrabCapture capture, int32_t count, int32_t per, int32_t unit) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (!IsValidFrameRate(count, per, unit))
            return GRAB_ERR_PARAMETER;
        p.playbackRate = {count, per, unit};
        return GRAB_ERR_NONE;
    });
}
GRAB_BOOL GrabGetAviPlaybackFrameRate(GrabCapture capture, int32_t* count, int32_t* per, int32_t* unit) {
    return Get(capture, count && per && unit ? count : nullptr, [&](const CaptureProperties& p) {
        *count = p.playbackRate.count;
        *per = p.playbackRate.per;
        *unit = p.playbackRate.unit;
    });
}

GRAB_BOOL GrabAviVideoPropertiesDialog(GrabCapture capture, GrabWindow owner) {
    // The modal dialog runs while the object lock is held, and Cancel keeps the old values and
    // still returns success.
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (!ChooseVideoCompressor)
            return GRAB_ERR_RESOURCE;
        VideoCompressorChoice choice{p.videoCodec, p.quality, p.keyFrameRate, p.dataRate};
        const DialogResult result = ChooseVideoCompressor(owner, choice);
        if (result == DialogResult::Unavailable)
            return GRAB_ERR_RESOURCE;
        if (result == DialogResult::Chosen) {
            p.videoCodec = choice.codec;
            p.quality = choice.quality;
            p.keyFrameRate = choice.keyFrameRate;
            p.dataRate = choice.dataRate;
        }
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabAviAudioPropertiesDialog(GrabCapture capture, GrabWindow owner) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        if (!ChooseAudioFormat)
            return GRAB_ERR_RESOURCE;
        std::vector<uint8_t> format = p.aviAudioFormat;
        const DialogResult result = ChooseAudioFormat(owner, format);
        if (result == DialogResult::Unavailable)
            return GRAB_ERR_RESOURCE;
        // A chosen format must at least hold its own header and the extra bytes it announces.
        if (result == DialogResult::Chosen && format.size() >= sizeof(GrabWaveFormatEx) &&
            format.size() >= sizeof(GrabWaveFormatEx) + (format[16] | format[17] << 8))
            p.aviAudioFormat = std::move(format);
        return GRAB_ERR_NONE;
    });
}

GRAB_BOOL GrabResetProperties(GrabCapture capture, int32_t flags) {
    return SetIdle(capture, [&](CaptureProperties& p) {
        // Reset runs only while idle and takes the caller's flags to choose what is reset.
        p.Reset(flags);
        return GRAB_ERR_NONE;
    });
}

}  // extern "C"

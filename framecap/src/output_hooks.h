#pragma once

// The seam between the capture run (frames, threads, timing) and the output side (AVI file, sound,
// dialogs). The run calls only what is declared here; the output side defines the factories and the
// free functions. They are weak so that the library links without them: when a factory's address is
// null, a start that needs it fails with GRAB_ERR_RESOURCE (8) and the dialogs fail the same way.
//
// Error results are GRAB_ERR_* codes, 0 meaning success. Nothing here throws across the seam: an
// implementation catches its own exceptions and turns them into codes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecap.h"

namespace slidora::framecap {

// count frames per (per x unit) seconds.
struct FrameRate {
    int32_t count = 5;
    int32_t per = 1;
    int32_t unit = 1;
};

// Everything the output side needs, copied from the properties when the capture starts (the caller's
// thread). Strings are UTF-8 paths.
struct OutputSettings {
    std::string outputFileName;  // final name; an existing file there was already deleted
    std::string tempFolder;      // ends in '/'
    std::string tempPrefix;
    uint32_t videoCodec = 0;  // FourCC
    int32_t quality = -1;
    int32_t keyFrameRate = 80;
    int32_t dataRate = 0;        // kilobytes per second
    int32_t interleaveMode = 2;  // 0 off, 1 every N frames, 2 every N seconds
    int32_t interleaveValue = 1;
    int32_t audioSource = 0;  // 0 none, 1 device, 2 application
    int32_t audioDevice = 0;  // index, -1 default source
    bool mute = false;
    std::vector<uint8_t> aviAudioFormat;  // WAVEFORMATEX bytes, 18 + extra size
    GrabWaveFormatEx appAudioFormat{};    // PCM
};

// The frame as the run holds it: a packed DIB header (40 bytes + colour table) and bottom-up pixels.
struct FrameFormat {
    const GrabBitmapInfo* info = nullptr;
    uint32_t infoSize = 0;  // 40 + 4 x colours used
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;    // 8, 16 or 32
    uint32_t imageSize = 0;  // bytes of pixels
};

// One sound recorder per capture run. Created and driven by the capture thread; submit() and setMute()
// are also called from the host's thread (GrabAppAudio, GrabSetMuteAudio) while the capture runs.
class AudioRecorder {
  public:
    virtual ~AudioRecorder() = default;  // stops (bounded) if still running and frees everything
    virtual void start() = 0;            // grabbing begins
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;  // bounded wait for the recorder thread; the wave file is closed
    virtual void setMute(bool mute) = 0;
    virtual void setBoost(bool boost) = 0;  // best effort, like the capture thread's priority
    // Application audio: waits a bounded time for the writer; 1 written, 0 not (failed, paused,
    // stopped or timed out).
    virtual int32_t submit(int32_t reserved, uint32_t byteCount, const void* data) = 0;
    virtual int32_t recordedTimeMs() const = 0;
    virtual int32_t error() const = 0;
};

// The AVI side of one capture run (output 1). Made by GrabStartCapture on the caller's thread (it makes
// the "_capture" placeholder name); every other call comes from the capture thread. The destructor runs
// when the run is destroyed (next start or GrabDestroyCapture, on the caller's thread) and deletes the
// capture file and the wave file whose names it still holds.
class CaptureFile {
  public:
    virtual ~CaptureFile() = default;
    virtual const std::string& captureFileName() const = 0;

    // Opens the capture file and its video stream. fileRate is the rate the file plays at. 0, 10 or 19.
    virtual int32_t create(const FrameFormat& format, const FrameRate& fileRate) = 0;
    // One key-frame sample at a slot; skipped slots between writes stay empty. topDown: bits holds the
    // frame's rows top to bottom instead of as a bottom-up bitmap. 0 or 11.
    virtual int32_t writeFrame(int32_t position, const void* bits, uint32_t byteCount, bool topDown) = 0;
    // A format change (palette) at a slot. 0 or 11.
    virtual int32_t setFormat(int32_t position, const FrameFormat& format) = 0;
    // Closes streams and file (stop, abort, failure). Safe to call twice.
    virtual void release() = 0;

    // Creates the sound recorder for this run; the wave file name derives from the capture file name.
    // Waits (bounded) until the recorder is ready. On failure returns null and sets error (8, 14..18).
    virtual std::unique_ptr<AudioRecorder> createAudioRecorder(int32_t initialMediaMs, int32_t& error) = 0;

    // At a stop, after the last frame was rewritten by the run and the recorder was stopped: releases
    // the file, converts and interleaves the sound. cancel is the run's abort flag. 0, 8, 9, 11
    // (finishing the file failed) or 12 (a cancelled interleave is 9, a cancelled conversion 0).
    virtual int32_t complete(AudioRecorder* recorder, const std::atomic<int32_t>& cancel) = 0;
    // Moves the finished capture file to the output name. 0 or 9.
    virtual int32_t moveToOutput() = 0;
};

// Factories and services of the output side. Threads: MakeCaptureFile on the host's thread inside
// GrabStartCapture; AudioInputDeviceCount on the host's thread (queries, start checks); the dialogs on
// the host's thread, modal, while it holds the capture object's lock.

// Makes the run's capture file name (a placeholder file in the temporary folder). Null plus error 8 on
// failure.
__attribute__((weak)) std::unique_ptr<CaptureFile> MakeCaptureFile(const OutputSettings& settings,
                                                                   int32_t& error);

// Number of sound input devices (PulseAudio sources that are not monitors); 0 when none or no server.
__attribute__((weak)) int32_t AudioInputDeviceCount();

struct VideoCompressorChoice {
    uint32_t codec = 0;
    int32_t quality = -1;
    int32_t keyFrameRate = 80;
    int32_t dataRate = 0;
};
// How a modal dialog ended. Unavailable: none could be shown (no display) or what it gave cannot be
// used; the call that wanted it fails with GRAB_ERR_RESOURCE, while a user's cancel is no failure.
enum class DialogResult { Chosen, Cancelled, Unavailable };

// Modal chooser; the choice is updated only when Chosen.
__attribute__((weak)) DialogResult ChooseVideoCompressor(GrabWindow owner, VideoCompressorChoice& choice);
// Modal format chooser titled "Audio Format", initialised from format; replaced only when Chosen.
__attribute__((weak)) DialogResult ChooseAudioFormat(GrabWindow owner, std::vector<uint8_t>& format);
// Modal save dialog ("AVI Files (*.avi)", default extension "avi", overwrite prompt). Chosen puts the
// UTF-8 path in fileName; a path of GRAB_MAX_PATH bytes or more is Unavailable.
__attribute__((weak)) DialogResult ChooseSaveFileName(GrabWindow owner, std::string& fileName);

}  // namespace slidora::framecap

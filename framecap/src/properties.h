#pragma once

// The property block of a capture object: every setting reached by the get/set exports.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framecap.h"
#include "output_hooks.h"

namespace slidora::framecap {

// The capture thread rewrites the capture rate (optimal rate) and the device (application audio) while
// getters may read them, and record cursor and mute change during a capture: those are atomic. All other
// fields change only while no capture runs.
struct CaptureProperties {
    int32_t inputMode = GRAB_INPUT_REGION;
    int32_t output = GRAB_OUTPUT_AVI;
    int32_t captureMode = GRAB_CAPTURE_MODE_CONTINUOUS;
    GrabRect region{0, 0, 320, 240};
    GrabWindow window = 0;
    std::u16string displayName;  // empty: $DISPLAY
    std::atomic<int32_t> recordCursor{1};
    int32_t boostPriority = 0;
    int32_t hideCaptureRectangle = 0;
    uint32_t roundFrameSize = 1;
    int32_t optimalCaptureFrameRate = 0;
    std::atomic<int32_t> rateCount{5};
    std::atomic<int32_t> ratePer{1};
    std::atomic<int32_t> rateUnit{1};
    int32_t audioSource = GRAB_AUDIO_NONE;
    std::atomic<int32_t> audioCaptureDevice{0};
    std::atomic<int32_t> muteAudio{0};
    GrabWaveFormatEx appAudioFormat{};
    GrabVideoCallback videoCallback = nullptr;
    int32_t videoCallbackCursor = 0;
    int32_t videoCallbackUser = 0;
    GrabStateCallback stateCallback = nullptr;
    int32_t stateCallbackUser = 0;
    GrabErrorCallback errorCallback = nullptr;
    int32_t errorCallbackUser = 0;

    int32_t showSaveDialog = 0;
    GrabWindow saveDialogOwner = 0;
    std::u16string outputFileName;
    std::u16string tempFolder;
    std::u16string tempPrefix;

    int32_t customPlaybackFrameRate = 0;
    FrameRate playbackRate{5, 1, 1};
    uint32_t videoCodec = GRAB_FOURCC('q', 'v', 's', 'c');
    int32_t quality = -1;
    int32_t keyFrameRate = 80;
    int32_t dataRate = 0;
    int32_t interleaveMode = 2;
    int32_t interleaveValue = 1;
    std::vector<uint8_t> aviAudioFormat;

    CaptureProperties() { Reset(GRAB_RESET_CAPTURE | GRAB_RESET_FILES | GRAB_RESET_AVI); }
    void Reset(int32_t flags);

    FrameRate captureRate() const { return {rateCount.load(), ratePer.load(), rateUnit.load()}; }
    void setCaptureRate(const FrameRate& r) {
        rateCount = r.count;
        ratePer = r.per;
        rateUnit = r.unit;
    }
    // The rate the file plays at.
    FrameRate fileRate() const { return customPlaybackFrameRate ? playbackRate : captureRate(); }
};

// The device a capture with application audio leaves in the audio capture device property.
constexpr int32_t kApplicationAudioDevice = -3;

GrabWaveFormatEx DefaultPcmFormat();
bool IsValidFrameRate(int32_t count, int32_t per, int32_t unit);
bool MeetsPcmRules(const GrabWaveFormatEx& format);
// $TMPDIR, else /tmp, with a trailing '/'.
std::u16string SystemTempFolder();

}  // namespace slidora::framecap

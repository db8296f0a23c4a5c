/*
 * Builds the default values and checks that the property setters rely on: a default PCM format,
 * the frame rate and PCM rules, and the temporary folder. CaptureProperties::Reset restores the
 * capture, file and AVI groups independently, so one flag word can reset any mix of them.
 */
#include "properties.h"

#include <cstdlib>
#include <cstring>

#include "text.h"

namespace slidora::framecap {

// 22050 samples a second, mono, 16 bits: block align is 1 * 16 / 8 = 2 and 22050 * 2 = 44100 bytes
// a second, so this format passes MeetsPcmRules.
GrabWaveFormatEx DefaultPcmFormat() {
    GrabWaveFormatEx f{};
    f.wFormatTag = GRAB_WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.nAvgBytesPerSec = 44100;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    f.cbSize = 0;
    return f;
}

// Only zero is rejected for count and per, which keeps every rate division away from a zero
// divisor; unit multiplies per in each timing formula, so 60 and 3600 turn per into minutes and
// hours.
bool IsValidFrameRate(int32_t count, int32_t per, int32_t unit) {
    return count != 0 && per != 0 && (unit == 1 || unit == 60 || unit == 3600);
}

bool MeetsPcmRules(const GrabWaveFormatEx& f) {
    if (f.wFormatTag != GRAB_WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2))
        return false;
    if (f.nSamplesPerSec < 8000 || f.nSamplesPerSec > 48000)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)
        return false;
    // The two derived fields must match the others exactly: stereo 8-bit at 11025 needs block
    // align 2 and 22050 bytes a second.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

std::u16string SystemTempFolder() {
    const char* env = std::getenv("TMPDIR");
    std::u16string folder;
    // An unset, empty or non-UTF-8 TMPDIR falls back to /tmp.
    if (!env || !*env || !Utf8ToStored(env, folder))
        folder = u"/tmp";
    // Room for the separator is needed: a path of kMaxPath - 1 units already fills the buffer.
    if (!folder.empty() && folder.size() <= kMaxPath - 2 && folder.back() != u'/')
        folder.push_back(u'/');
    return folder;
}

void CaptureProperties::Reset(int32_t flags) {
    if (flags & GRAB_RESET_CAPTURE) {
        inputMode = GRAB_INPUT_REGION;
        output = GRAB_OUTPUT_AVI;
        captureMode = GRAB_CAPTURE_MODE_CONTINUOUS;
        region = {0, 0, 320, 240};
        window = 0;
        displayName.clear();
        recordCursor = 1;
        boostPriority = 0;
        hideCaptureRectangle = 0;
        roundFrameSize = 1;
        optimalCaptureFrameRate = 0;
        // Written through the setter because the rate lives in three atomics that other threads
        // read.
        setCaptureRate({5, 1, 1});
        audioSource = GRAB_AUDIO_NONE;
        audioCaptureDevice = 0;
        muteAudio = 0;
        appAudioFormat = DefaultPcmFormat();
        videoCallback = nullptr;
        videoCallbackCursor = 0;
        stateCallback = nullptr;
        errorCallback = nullptr;
    }
    if (flags & GRAB_RESET_FILES) {
        showSaveDialog = 0;
        saveDialogOwner = 0;
        outputFileName.clear();
        tempPrefix.clear();
        tempFolder = SystemTempFolder();
    }
    if (flags & GRAB_RESET_AVI) {
        customPlaybackFrameRate = 0;
        playbackRate = {5, 1, 1};
        videoCodec = GRAB_FOURCC('q', 'v', 's', 'c');
        quality = -1;
        keyFrameRate = 80;
        dataRate = 0;
        interleaveMode = 2;
        interleaveValue = 1;
        GrabWaveFormatEx f = DefaultPcmFormat();
        // The file's audio format is kept as raw bytes: the first 18 bytes of the default format
        // are copied in.
        aviAudioFormat.assign(reinterpret_cast<const uint8_t*>(&f),
                              reinterpret_cast<const uint8_t*>(&f) + 18);
    }
}

}  // namespace slidora::framecap

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../output_hooks.h"
#include "wave_format.h"

namespace slidora::framecap {

constexpr int32_t kApplicationAudioDevice = -3;

// Half a second of the format, in whole blocks, at most 64000 bytes.
uint32_t RecorderBufferSize(const WaveFormat& format);

struct RecorderSettings {
    int32_t device = -1;  // index among ListInputDevices(), -1 the default source, -3 application audio
    std::string waveFileName;
    WaveFormat format;  // PCM
    int32_t initialMs = 0;
    bool mute = false;
    int32_t readyTimeoutMs = 15000;
    int32_t submitTimeoutMs = 3000;  // GrabAppAudio waits at most this long for the writer
};

// Records sound into a PCM wave file on a thread of its own: from a PulseAudio source, or from buffers
// the host hands over (application audio). Creation waits (bounded) until the thread is ready; a failure
// then throws RecorderError with the capture error code (8, 15, 16, 17, 18).
class RecorderError : public std::runtime_error {
  public:
    RecorderError(int32_t code, const std::string& what) : std::runtime_error(what), code(code) {}
    int32_t code;
};

std::unique_ptr<AudioRecorder> MakeAudioRecorder(const RecorderSettings& settings);

}  // namespace slidora::framecap

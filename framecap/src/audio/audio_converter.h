#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "wave_format.h"

namespace slidora::framecap {

class WaveWriter;

// An audio format cannot be had or converted (recording format: error 14; conversion: error 12).
class AudioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The format tags we can write: PCM, and through libavcodec MP3 (0x55), MPEG layer 2 (0x50), AC-3
// (0x2000), MS ADPCM (2), IMA ADPCM (0x11), A-law (6) and mu-law (7).
bool IsSupportedFormatTag(uint16_t tag);
const char* FormatTagName(uint16_t tag);

// The PCM format a format is recorded in: PCM itself unchanged, else same rate and channels in 16 bits.
// Throws AudioError for a tag we cannot convert to.
WaveFormat SuggestPcmFormat(const WaveFormat& format);

// A complete format for a tag at a rate and channel count (bit rate in bits per second for the MPEG and
// AC-3 tags, ignored otherwise), as the encoder writes it. Throws AudioError when the encoder refuses.
WaveFormat MakeAudioFormat(uint16_t tag, uint32_t samplesPerSec, uint16_t channels, uint32_t bitRate = 0);

// Converts PCM audio of a source format into a destination format and appends the result to a wave
// writer: resampling and sample format changes over libswresample, compression over libavcodec.
class AudioConverter {
  public:
    AudioConverter(const WaveFormat& source, const WaveFormat& destination, WaveWriter& out);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Stages of the chain: 1 when the source is already the destination or its PCM form, else 2.
    int stages() const { return stages_; }
    void write(const uint8_t* data, size_t n);
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
    int stages_ = 1;
};

// Converts a PCM wave file into another format. Returns 1 on success, -1 on failure, -2 when cancelled
// (the destination then holds what was converted so far, and is closed).
class WaveReader;
int ConvertWave(const WaveReader& source, const WaveFormat& destination, WaveWriter& out,
                const std::atomic<int32_t>* cancel);

}  // namespace slidora::framecap

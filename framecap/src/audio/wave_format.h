#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slidora::framecap {

constexpr uint16_t kWaveFormatPcm = 1;

// Little-endian stores into format bytes.
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v);

// A WAVEFORMATEX as its little-endian bytes: 18 bytes plus the extra bytes the extra-size field counts.
struct WaveFormat {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(18, 0);

    static WaveFormat Pcm(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample);
    // From raw bytes of at least 16; shorter than 18 is padded with a zero extra size.
    static WaveFormat FromBytes(const uint8_t* data, size_t size);

    uint16_t tag() const { return get16(0); }
    uint16_t channels() const { return get16(2); }
    uint32_t samplesPerSec() const { return get32(4); }
    uint32_t avgBytesPerSec() const { return get32(8); }
    uint16_t blockAlign() const { return get16(12); }
    uint16_t bitsPerSample() const { return get16(14); }
    uint16_t extraSize() const { return get16(16); }
    bool isPcm() const { return tag() == kWaveFormatPcm; }
    // Same rate and channels, 16 bits: the PCM format a compressed format is recorded and decoded in.
    WaveFormat suggestedPcm() const { return Pcm(samplesPerSec(), channels(), 16); }
    bool operator==(const WaveFormat&) const = default;

  private:
    uint16_t get16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    uint32_t get32(size_t at) const {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
};

}  // namespace slidora::framecap

/*
 * Builds and normalises WAVEFORMATEX byte blocks. Set16 and Set32 store little-endian values into
 * bytes that already exist. Pcm fills the PCM fields of the default 18 zero bytes. FromBytes makes
 * the extra bytes agree with the extra-size field.
 */
#include "wave_format.h"

#include <stdexcept>

namespace slidora::framecap {

void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

WaveFormat WaveFormat::Pcm(uint32_t samplesPerSec, uint16_t channels, uint16_t bitsPerSample) {
    WaveFormat f;
    // Bytes per frame across all channels: 2 channels at 16 bits give 4, and 44100 Hz then gives
    // 176400 bytes per second.
    const uint16_t align = uint16_t(channels * bitsPerSample / 8);
    Set16(f.bytes, 0, kWaveFormatPcm);
    Set16(f.bytes, 2, channels);
    Set32(f.bytes, 4, samplesPerSec);
    Set32(f.bytes, 8, samplesPerSec * align);
    Set16(f.bytes, 12, align);
    Set16(f.bytes, 14, bitsPerSample);
    return f;
}

WaveFormat WaveFormat::FromBytes(const uint8_t* data, size_t size) {
    if (size < 16)
        throw std::invalid_argument("wave format shorter than 16 bytes");
    WaveFormat f;
    f.bytes.assign(data, data + size);
    if (f.bytes.size() < 18)
        f.bytes.resize(18, 0);
    // The extra bytes belong to the format only as far as the extra-size field says and the block holds.
    const size_t extra = f.extraSize();
    if (f.bytes.size() > 18 + extra)
        f.bytes.resize(18 + extra);
    // A field that claims more than is present is cut down: 20 bytes with an extra size of 30 end
    // with an extra size of 2.
    if (f.bytes.size() < 18 + extra)
        Set16(f.bytes, 16, uint16_t(f.bytes.size() - 18));
    return f;
}

}  // namespace slidora::framecap

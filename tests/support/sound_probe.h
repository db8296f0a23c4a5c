#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slidora::test {

// Decodes the first audio stream of a media file (through ffmpeg) to mono 16-bit samples at its own
// rate, which `rate` receives; empty when the file has no sound.
std::vector<int16_t> DecodeAudio(const std::string& file, int& rate);

// Samples of a raw file of mono 16-bit little-endian samples.
std::vector<int16_t> ReadRawSamples(const std::string& file);

// The amplitude of one frequency in a stretch of samples (Goertzel), on the samples' scale: a full-scale
// sine of that frequency gives about 32767, silence and other frequencies about 0.
double ToneLevel(const std::vector<int16_t>& samples, size_t from, size_t count, int rate, double frequency);

}  // namespace slidora::test

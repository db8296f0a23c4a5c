#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace slidora::framecap::test {

// A fresh empty folder under the system temporary folder, removed by the destructor.
class TempFolder : public slidora::test::TempFolder {
  public:
    TempFolder() : slidora::test::TempFolder("framecap-av") {}
    std::vector<std::string> names() const;
};

// ffprobe's value of one stream entry (e.g. "codec_name", "nb_frames") of the first stream of a kind
// ("v" or "a").
std::string ProbeStream(const std::string& file, const std::string& kind, const std::string& entry);
// Decodes every frame of a file; the error-level messages ffmpeg printed (empty when clean).
std::string DecodeErrors(const std::string& file);
// Decodes the first audio stream to mono 16-bit samples at its own rate.
std::vector<int16_t> DecodeAudio(const std::string& file, int& rate);
// Decodes the first video stream to packed BGRA frames, one per non-empty sample.
std::vector<std::vector<uint8_t>> DecodeVideo(const std::string& file, int width, int height);

// Dominant frequency of a sine (zero crossings), and the root mean square.
double ToneFrequency(const std::vector<int16_t>& samples, int rate);
double Rms(const std::vector<int16_t>& samples);

// Slide-like 32-bit bottom-up frames: a background, text-like bars that change every few frames.
std::vector<uint8_t> SlideFrame(int width, int height, int index);

}  // namespace slidora::framecap::test

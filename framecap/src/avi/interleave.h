#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace slidora::framecap {

// Copies the first video stream of an AVI file and the first audio stream of an AVI or WAVE file into a
// new AVI file, the samples unchanged. mode 0: all audio first, in 32 KB pieces; 1: audio of `value`
// frames before each `value` frames; 2: `value` seconds of audio before each `value` seconds of video.
// Returns false on any failure or when cancel becomes non-zero (the render file is then unfinished).
bool Interleave(const std::string& videoFile, const std::string& audioFile, const std::string& renderFile,
                int32_t mode, int32_t value, const std::atomic<int32_t>& cancel, std::string* why = nullptr);

}  // namespace slidora::framecap

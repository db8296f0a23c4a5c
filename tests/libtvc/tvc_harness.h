// Drives one TvcConvert the way a caller does, recording every callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tvc.h"

namespace slidora::test {

struct ProgressReport {
    int32_t status;
    int64_t frames;
    int64_t samples;
};

struct ConversionHarness {
    // What the source callbacks answer, in order; then "finished".
    std::vector<std::string> videoFiles;
    double fileRate = 0;                       // 0: the files' own timing
    std::vector<std::vector<uint8_t>> stills;  // bitmaps handed to the video source after the files
    double stillRate = 0;                      // 0: leave the library's default
    bool scribbleOverStill = false;            // overwrite the bitmap right after handing it over
    std::vector<std::string> audioFiles;
    std::string output;
    bool ntsc = true;
    int32_t aspect = TVC_ASPECT_4_3;
    int32_t errorReply = TVC_REPLY_CONTINUE;
    int64_t abortAtFrame = -1;
    std::function<void(TvcHandle)> duringConversion;  // run once from the first progress report

    // Filled by the run.
    int32_t result = -1;
    int32_t lastError = -1;
    std::string lastErrorText;
    std::vector<int32_t> errors;
    std::vector<std::string> errorTexts;
    std::vector<ProgressReport> progress;
    int64_t pictures = 0;      // video callback calls
    int64_t audioSamples = 0;  // samples seen by the audio callback
    int previewWidth = 160, previewHeight = 90;
    std::vector<uint32_t> preview;  // the last picture drawn with TvcImgShowInRect

    int32_t run();
};

// A bitmap of the given depth whose top half is white and bottom half black.
std::vector<uint8_t> TopWhiteBitmap(int width, int height, int bitCount, bool topDown);

}  // namespace slidora::test

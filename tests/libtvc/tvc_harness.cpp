/*
 * Runs one conversion through the tvc C interface and records what its callbacks see into a
 * ConversionHarness. run points the file-level current at the harness, creates a converter,
 * assigns the callbacks, output name, DVD preset and aspect, then blocks in TvcConvert. Meanwhile
 * the source callbacks answer from the harness's file and bitmap lists, and the others append
 * progress, errors, picture and sample counts. Since every callback reaches the harness only
 * through that global, one run may be active at a time, and current is null outside run.
 */
#include "tvc_harness.h"

#include <cstring>

namespace slidora::test {

namespace {

ConversionHarness* current = nullptr;  // the callbacks carry no user data
TvcHandle currentConverter = nullptr;
// Makes duringConversion fire once per run; run resets it before converting.
bool ranDuring = false;

void VideoSource(TvcSourceHandle source, int32_t index) {
    ConversionHarness& h = *current;
    // Indexes count through the files first, then the stills: with two files and one still, 0 and
    // 1 are files, 2 is the still and 3 reports the end.
    const size_t i = size_t(index);
    if (i < h.videoFiles.size()) {
        TvcSourceSetFile(source, h.videoFiles[i].c_str());
        if (h.fileRate > 0)
            TvcSourceSetFrameRate(source, h.fileRate);
    } else if (i - h.videoFiles.size() < h.stills.size()) {
        std::vector<uint8_t>& dib = h.stills[i - h.videoFiles.size()];
        TvcSourceSetDIB(source, dib.data());
        // The bytes after the header are overwritten with 0x55 only after TvcSourceSetDIB, so any
        // later read of this memory by the converter sees that pattern instead of the picture.
        if (h.scribbleOverStill)
            std::memset(dib.data() + sizeof(TvcBitmapInfoHeader), 0x55, dib.size() - 40);
        if (h.stillRate > 0)
            TvcSourceSetFrameRate(source, h.stillRate);
    } else {
        TvcSourceFinished(source);
    }
}

void AudioSource(TvcSourceHandle source, int32_t index) {
    ConversionHarness& h = *current;
    if (size_t(index) < h.audioFiles.size())
        TvcSourceSetFile(source, h.audioFiles[size_t(index)].c_str());
    else
        TvcSourceFinished(source);
}

void VideoFunc(TvcHandle, TvcImageHandle image, int64_t) {
    ConversionHarness& h = *current;
    ++h.pictures;
    // The preview is refilled with 0x12345678 before each draw, so pixels TvcImgShowInRect leaves
    // untouched keep that marker; the stride previewWidth*4 matches 32-bit pixels.
    h.preview.assign(size_t(h.previewWidth) * h.previewHeight, 0x12345678u);
    TvcCanvas canvas{h.preview.data(), h.previewWidth, h.previewHeight, h.previewWidth * 4};
    TvcImgShowInRect(image, &canvas, 0, 0, h.previewWidth, h.previewHeight, 0);
}

void AudioFunc(TvcHandle, const int16_t*, int32_t count) {
    current->audioSamples += count;
}

void Progress(TvcHandle converter, int32_t status, int64_t frames, int64_t samples) {
    ConversionHarness& h = *current;
    h.progress.push_back({status, frames, samples});
    if (h.duringConversion && !ranDuring) {
        ranDuring = true;
        h.duringConversion(converter);
    }
    // Abort is requested on each frame report at or past abortAtFrame, not only the first; -1
    // turns it off.
    if (h.abortAtFrame >= 0 && status == TVC_PROGRESS_FRAMES && frames >= h.abortAtFrame)
        TvcAbort(converter);
}

void Error(TvcHandle, int32_t code, int32_t* reply) {
    ConversionHarness& h = *current;
    h.errors.push_back(code);
    // The text is read inside the callback and stays paired with its code by index.
    h.errorTexts.push_back(TvcGetErrorStr());
    *reply = h.errorReply;
}

}  // namespace

int32_t ConversionHarness::run() {
    current = this;
    ranDuring = false;
    TvcHandle c = TvcCreate();
    currentConverter = c;
    TvcAssignVideoSource(c, VideoSource);
    TvcAssignVideoFunc(c, VideoFunc);
    TvcAssignAudioSource(c, AudioSource);
    TvcAssignAudioFunc(c, AudioFunc);
    TvcAssignProgress(c, Progress);
    TvcAssignError(c, Error);
    // Video and audio are written to the same output file name.
    TvcVideoSetFileName(c, output.c_str());
    TvcAudioSetFileName(c, output.c_str());
    TvcSetFormatPreset(c, TVC_PRESET_DVD, ntsc ? 1 : 0);
    TvcVideoSetAspectRatio(c, aspect);
    result = TvcConvert(c);
    // The error state is read before TvcFree releases the converter.
    lastError = TvcGetError();
    lastErrorText = TvcGetErrorStr();
    TvcFree(c);
    current = nullptr;
    return result;
}

std::vector<uint8_t> TopWhiteBitmap(int width, int height, int bitCount, bool topDown) {
    // Rows are padded to 4 bytes: width 10 at 24 bits is 30 bytes, rounded up to 32.
    const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
    // Only 8-bit bitmaps get a two-entry colour table; other depths store pixel values directly.
    const size_t colours = bitCount == 8 ? 2 : 0;
    std::vector<uint8_t> dib(sizeof(TvcBitmapInfoHeader) + colours * 4 + stride * height, 0);
    TvcBitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = width;
    header.height = topDown ? -height : height;
    header.planes = 1;
    header.bitCount = uint16_t(bitCount);
    header.clrUsed = uint32_t(colours);
    std::memcpy(dib.data(), &header, sizeof header);
    uint8_t* table = dib.data() + sizeof header;
    if (colours)
        std::memset(table + 4, 0xFF, 3);  // entry 1 is white, entry 0 black
    uint8_t* rows = table + colours * 4;
    for (int y = 0; y < height / 2; ++y) {  // picture rows from the top
        // A bottom-up bitmap stores the picture's top row last, so picture row y lands at stored
        // row height-1-y; with an odd height the middle row stays black.
        uint8_t* row = rows + stride * size_t(topDown ? y : height - 1 - y);
        // At 8 bits index 1 selects white; other depths set every byte to 0xFF. Row padding stays
        // zero.
        std::memset(row, bitCount == 8 ? 1 : 0xFF, size_t(width) * bitCount / 8);
    }
    return dib;
}

}  // namespace slidora::test

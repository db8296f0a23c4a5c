// The C interface's contracts: handles, lists, formats, time texts and the last error.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tvc.h"
#include "tvc_fixtures.h"
#include "tvc_harness.h"

namespace slidora::test {
namespace {

TEST(TimeText, FormatsAndBounds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The time is rounded to the nearest second (59.6 gives 0:01:00); negative, NaN and infinite
    // values give dashes, and very large values stop at 9999:59:59.
    for (const Case& c :
         {Case{0, "0:00:00"}, Case{59.4, "0:00:59"}, Case{59.6, "0:01:00"}, Case{3725, "1:02:05"},
          Case{-1, "--:--:--"}, Case{std::numeric_limits<double>::quiet_NaN(), "--:--:--"},
          Case{std::numeric_limits<double>::infinity(), "--:--:--"}, Case{1e12, "9999:59:59"}}) {
        char buffer[16];
        // Filling the buffer with 'x' first makes a missing terminator show up as a mismatch.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(TvcMakeTimeStr(c.seconds, buffer), 1);
        EXPECT_STREQ(buffer, c.text) << c.seconds;
    }
    // A null buffer fails, and the reason is read back afterwards through TvcGetError.
    EXPECT_EQ(TvcMakeTimeStr(1, nullptr), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_ARGUMENT);
}

TEST(Lists, EntriesAreNumberedInOrderAndNeverCut) {
    TvcListHandle list = TvcListCreate();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TvcListAdd(list, "/a/1.avi", TVC_LIST_VIDEO, 0, 0), 1);
    // An empty name is accepted as an entry.
    EXPECT_EQ(TvcListAdd(list, "", TVC_LIST_VIDEO, 0, 0), 1);
    // 263 characters plus the terminator fill a 264-byte buffer exactly; 264 characters do not
    // fit, yet both are stored.
    const std::string longest(263, 'n'), tooLong(264, 'n');
    EXPECT_EQ(TvcListAdd(list, longest.c_str(), TVC_LIST_AUDIO, 0, 0), 1);
    EXPECT_EQ(TvcListAdd(list, tooLong.c_str(), TVC_LIST_AUDIO, 0, 0), 1);

    char buffer[264];
    EXPECT_EQ(TvcListGetName(list, 0, buffer), 1);
    EXPECT_STREQ(buffer, "/a/1.avi");
    // A successful call resets the last error to 0.
    EXPECT_EQ(TvcGetError(), 0);
    EXPECT_EQ(TvcListGetName(list, 1, buffer), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(TvcListGetName(list, 2, buffer), 1);
    EXPECT_EQ(std::string(buffer), longest);
    // The overlong entry is refused with TVC_ERR_NAME_TOO_LONG rather than cut to fit.
    EXPECT_EQ(TvcListGetName(list, 3, buffer), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_NAME_TOO_LONG);
    // Only indices 0 to 3 exist here, so 4 and -1 fail.
    EXPECT_EQ(TvcListGetName(list, 4, buffer), 0);
    EXPECT_EQ(TvcListGetName(list, -1, buffer), 0);

    // Any length is handed over whole through a buffer sized to it.
    const std::string veryLong(5000, 'v');
    EXPECT_EQ(TvcListAdd(list, veryLong.c_str(), TVC_LIST_VIDEO, 0, 0), 1);
    // Covers the first entry, the empty one, the one too long for 264 bytes and the 5000-character
    // one.
    for (int32_t index : {0, 1, 3, 4}) {
        const int32_t length = TvcListGetNameLength(list, index);
        ASSERT_GE(length, 0) << index;
        std::vector<char> exact(size_t(length) + 1, 'x');
        EXPECT_EQ(TvcListCopyName(list, index, exact.data(), int32_t(exact.size())), 1) << index;
        EXPECT_EQ(TvcGetError(), 0);
        EXPECT_EQ(std::string(exact.data()).size(), size_t(length));
        if (length > 0) {
            // A buffer of exactly the length leaves no room for the terminator and is refused.
            EXPECT_EQ(TvcListCopyName(list, index, exact.data(), length), 0) << index;
            EXPECT_EQ(TvcGetError(), TVC_ERR_NAME_TOO_LONG);
            EXPECT_NE(std::string(TvcGetErrorStr()), "");
        }
    }
    EXPECT_EQ(TvcListGetNameLength(list, 4), 5000);
    // An index past the end gives -1 without setting an error, and copying from it also fails with
    // the error still 0.
    EXPECT_EQ(TvcListGetNameLength(list, 5), -1);
    EXPECT_EQ(TvcGetError(), 0);
    EXPECT_EQ(TvcListCopyName(list, 5, buffer, sizeof buffer), 0);
    EXPECT_EQ(TvcGetError(), 0);
    // A null destination is a bad argument even for a valid index.
    EXPECT_EQ(TvcListCopyName(list, 0, nullptr, 10), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_ARGUMENT);

    // Unreadable or missing files count nothing.
    EXPECT_EQ(TvcListGetFrameCount(list), 0);
    EXPECT_EQ(TvcListGetSampleCount(list), 0);

    // Type 3 is rejected, as are a nonzero fourth argument and a null name.
    EXPECT_EQ(TvcListAdd(list, "x", 3, 0, 0), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(TvcListAdd(list, "x", TVC_LIST_VIDEO, 1, 0), 0);
    EXPECT_EQ(TvcListAdd(list, nullptr, TVC_LIST_VIDEO, 0, 0), 0);
    TvcListFree(list);
}

TEST(Lists, CountTheRecordingsFramesAndSamples) {
    const std::string a = Clip({Codec::MsVideo1, 96, 72, 15, 2, true});
    const std::string b = Clip({Codec::LosslessX264, 176, 144, 15, 2, false});
    TvcListHandle list = TvcListCreate();
    TvcListAdd(list, a.c_str(), TVC_LIST_VIDEO, 0, 0);
    TvcListAdd(list, b.c_str(), TVC_LIST_VIDEO, 0, 0);
    // Two 2 s clips at 15 frames per second give 30 frames each.
    EXPECT_EQ(TvcListGetFrameCount(list), 60);
    // Only the first clip has sound; 88200 matches 2 s at 44100 samples per second.
    EXPECT_EQ(TvcListGetSampleCount(list), 88200);
    TvcListFree(list);
}

TEST(Handles, StaleAndMadeUpHandlesFailCleanly) {
    TvcHandle converter = TvcCreate();
    ASSERT_NE(converter, nullptr);
    TvcFree(converter);
    int dummy = 0;
    const TvcHandle madeUp = reinterpret_cast<TvcHandle>(&dummy);
    // A freed handle, a pointer to an unrelated int and null must all fail with TVC_ERR_BAD_HANDLE
    // instead of being used.
    for (TvcHandle h : {converter, madeUp, TvcHandle(nullptr)}) {
        EXPECT_EQ(TvcConvert(h), 0);
        EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_HANDLE);
        EXPECT_EQ(TvcVideoSetFileName(h, "x.mpg"), 0);
        EXPECT_EQ(TvcAbort(h), 0);
        EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_HANDLE);
    }
    TvcListHandle list = TvcListCreate();
    TvcListFree(list);
    // A freed list handle is recognised the same way.
    EXPECT_EQ(TvcListAdd(list, "x", TVC_LIST_VIDEO, 0, 0), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_HANDLE);
    EXPECT_EQ(TvcSourceFinished(reinterpret_cast<TvcSourceHandle>(&dummy)), 0);
    EXPECT_EQ(TvcImgShowInRect(reinterpret_cast<TvcImageHandle>(&dummy), nullptr, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_HANDLE);
    // Freeing null is accepted as a no-op.
    TvcFree(nullptr);
    TvcListFree(nullptr);
}

TEST(Formats, OnlyWhatADvdCarries) {
    TvcHandle c = TvcCreate();
    EXPECT_EQ(TvcSetFormatPreset(c, TVC_PRESET_DVD, 0), 1);
    EXPECT_EQ(TvcGetError(), 0);
    // Only the DVD preset is accepted; anything else fails with TVC_ERR_BAD_FORMAT.
    EXPECT_EQ(TvcSetFormatPreset(c, 1, 0), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_FORMAT);
    EXPECT_EQ(TvcVideoSetAspectRatio(c, TVC_ASPECT_16_9), 1);
    EXPECT_EQ(TvcVideoSetAspectRatio(c, 4), 0);
    // The only sound format accepted is 48000 Hz, two channels, 16 bits.
    EXPECT_EQ(TvcAudioSetFormat(c, 48000, 2, 16), 1);
    EXPECT_EQ(TvcAudioSetFormat(c, 44100, 2, 16), 0);
    EXPECT_EQ(TvcAudioSetFormat(c, 48000, 6, 16), 0);
    EXPECT_EQ(TvcAudioSetFormat(c, 48000, 2, 8), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_FORMAT);
    // The average video rate: anything from the floor to the peak a player reads.
    for (int32_t rate : {TVC_DVD_VIDEO_RATE_MIN, 4400000, TVC_DVD_VIDEO_PEAK_RATE})
        EXPECT_EQ(TvcVideoSetBitRate(c, rate), 1) << rate;
    // Zero, negative and just-outside values are rejected as bad arguments, not as bad formats.
    for (int32_t rate : {0, -6000000, TVC_DVD_VIDEO_RATE_MIN - 1, TVC_DVD_VIDEO_PEAK_RATE + 1}) {
        EXPECT_EQ(TvcVideoSetBitRate(c, rate), 0) << rate;
        EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_ARGUMENT);
    }
    EXPECT_EQ(TvcVideoSetBitRate(nullptr, 4000000), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_HANDLE);
    EXPECT_STRNE(TvcGetErrorStr(), "");
    // Before any conversion the elapsed time is 0 and the remaining time -1.
    EXPECT_EQ(TvcGetElapsedTime(c), 0.0);
    EXPECT_EQ(TvcGetRemainingTime(c, 100, 0), -1.0);
    // Video and sound must share the one program stream.
    TvcVideoSetFileName(c, "/tmp/a.mpg");
    TvcAudioSetFileName(c, "/tmp/b.mpg");
    // Different file names for video and sound are refused before any work starts.
    EXPECT_EQ(TvcConvert(c), 0);
    EXPECT_EQ(TvcGetError(), TVC_ERR_BAD_ARGUMENT);
    TvcFree(c);
}

TEST(Reentry, TheRunningConverterCannotBeRestartedOrFreed) {
    TempDir dir;
    ConversionHarness h;
    h.videoFiles = {Clip({Codec::MsVideo1, 96, 72, 15, 1, false})};
    h.output = dir.file("out.mpg");
    int convertResult = -1, convertError = -1, freeError = -1;
    double elapsed = -1;
    // Runs from inside the conversion: restarting and freeing both fail with TVC_ERR_BUSY, and the
    // handle stays usable afterwards.
    h.duringConversion = [&](TvcHandle c) {
        convertResult = TvcConvert(c);
        convertError = TvcGetError();
        TvcFree(c);
        freeError = TvcGetError();
        elapsed = TvcGetElapsedTime(c);
    };
    ASSERT_EQ(h.run(), 1) << h.lastErrorText;
    EXPECT_EQ(convertResult, 0);
    EXPECT_EQ(convertError, TVC_ERR_BUSY);
    EXPECT_EQ(freeError, TVC_ERR_BUSY);
    EXPECT_GE(elapsed, 0.0);
}

}  // namespace
}  // namespace slidora::test

// The exported interface without a capture: handles, defaults, checks, reset groups and bad input.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framecap.h"
#include "scoped_env.h"

namespace {

struct Capture {
    GrabCapture h = GrabCreateCaptureA(nullptr);
    ~Capture() { GrabDestroyCapture(h); }
};

// Three kinds of unknown handle are tried: null, one already destroyed (so its second destroy must
// fail), and the address of a local int that the library never handed out. Each getter family has
// its own failure value: boolean calls give 0, counts give -1, the rate gives -1.0, the state
// reads idle, and the last error reads as a parameter error even though no capture exists to hold
// it.
TEST(GrabInterface, UnknownHandlesGetTheirFamilysFailureValue) {
    GrabCapture destroyed = GrabCreateCaptureW(u"reserved");
    ASSERT_NE(destroyed, nullptr);
    ASSERT_EQ(GrabDestroyCapture(destroyed), 1);
    int stackObject = 0;
    for (GrabCapture h : {GrabCapture(nullptr), destroyed, reinterpret_cast<GrabCapture>(&stackObject)}) {
        int32_t v = 0;
        EXPECT_EQ(GrabStartCapture(h), 0);
        EXPECT_EQ(GrabSetOutput(h, 0), 0);
        EXPECT_EQ(GrabGetOutput(h, &v), 0);
        EXPECT_EQ(GrabDestroyCapture(h), 0);
        EXPECT_EQ(GrabGetFrameCount(h), -1);
        EXPECT_EQ(GrabGetDroppedFrameCount(h), -1);
        EXPECT_EQ(GrabGetMediaLength(h), -1);
        EXPECT_EQ(GrabGetAudioDevices(h), -1);
        EXPECT_EQ(GrabGetEffectiveFrameRate(h), -1.0f);
        EXPECT_EQ(GrabGetCaptureState(h), GRAB_STATE_IDLE);
        EXPECT_EQ(GrabGetLastError(h), GRAB_ERR_PARAMETER);
    }
}

// Default values of a fresh capture.
TEST(GrabInterface, DefaultsAfterCreation) {
    Capture c;
    int32_t mode = -1, output = -1, rc = -1, count = 0, per = 0, unit = 0, v = -1;
    GrabWindow window = 99;
    GrabRect rect{};
    ASSERT_EQ(GrabGetInput(c.h, &mode, &window, &rect), 1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(window, 0u);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);
    ASSERT_EQ(GrabGetOutput(c.h, &output), 1);
    EXPECT_EQ(output, 1);
    ASSERT_EQ(GrabGetRecordCursor(c.h, &rc), 1);
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(GrabGetCaptureFrameRate(c.h, &count, &per, &unit), 1);
    // Three fields are packed into one number so that one check covers them all. For example,
    // count 5, per 1 and unit 1 give 5*100 + 1*10 + 1 = 511, and count 5 is what the capture reset
    // restores further down.
    EXPECT_EQ(count * 100 + per * 10 + unit, 511);
    ASSERT_EQ(GrabGetAviVideoCodec(c.h, &v), 1);
    EXPECT_EQ(uint32_t(v), GRAB_FOURCC('q', 'v', 's', 'c'));
    ASSERT_EQ(GrabGetAviQuality(c.h, &v), 1);
    EXPECT_EQ(v, -1);
    ASSERT_EQ(GrabGetAviKeyframeRate(c.h, &v), 1);
    EXPECT_EQ(v, 80);
    int32_t interleave = 0, value = 0;
    ASSERT_EQ(GrabGetAviInterleave(c.h, &interleave, &value), 1);
    // Packed the same way: interleave 2 and value 1 give 2*10 + 1 = 21.
    EXPECT_EQ(interleave * 10 + value, 21);
    uint32_t size = 0;
    // A null format with a size pointer asks only for the size. With no extra bytes that is 18,
    // the bare header checked at the end of this test.
    ASSERT_EQ(GrabGetAviAudioFormat(c.h, nullptr, &size), 1);
    EXPECT_EQ(size, 18u);
    GrabWaveFormatEx f{};
    ASSERT_EQ(GrabGetCaptureAppAudioFormat(c.h, &f), 1);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    // Mono at 22050 samples per second with a 2-byte block gives 22050 * 2 = 44100 bytes per
    // second.
    EXPECT_EQ(f.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(f.nBlockAlign, 2);
    char folder[GRAB_MAX_PATH], prefix[GRAB_MAX_PATH];
    ASSERT_EQ(GrabGetTempFolderA(c.h, folder, prefix), 1);
    EXPECT_EQ(folder[std::strlen(folder) - 1], '/');
    EXPECT_STREQ(prefix, "");
    EXPECT_EQ(GrabGetEffectiveFrameRate(c.h), 0.0f);
    EXPECT_EQ(GrabGetCaptureState(c.h), GRAB_STATE_IDLE);
    // Pins the struct sizes that callers lay out by hand: an 18-byte wave header and a 40-byte
    // bitmap header.
    EXPECT_EQ(sizeof(GrabWaveFormatEx), 18u);
    EXPECT_EQ(sizeof(GrabBitmapInfoHeader), 40u);
}

TEST(GrabInterface, SetterChecks) {
    Capture c;
    // stereo is consistent: 2 channels of 16 bits give a 4-byte block, and 44100 * 4 = 176400.
    // badAlign breaks only the block size, and slow has a consistent mono block (7999 * 2 = 15998)
    // with a rate of 7999.
    GrabWaveFormatEx stereo{1, 2, 44100, 176400, 4, 16, 0};
    GrabWaveFormatEx badAlign = stereo;
    badAlign.nBlockAlign = 2;
    GrabWaveFormatEx slow{1, 1, 7999, 15998, 2, 16, 0};
    struct Case {
        const char* what;
        std::function<GRAB_BOOL()> call;
        int32_t error;
    };
    // The cases run in order on one handle. The reads after the loop therefore see each setter's
    // last accepted value (rate 15, round 16, quality 10000, interleave 0,0), and they show that
    // the later rejected calls stored nothing. Quality accepts uint32_t(-1), which reads back as
    // -1 like the default, but it rejects -2.
    const Case cases[] = {
        {"rate unit 30", [&] { return GrabSetCaptureFrameRate(c.h, 5, 1, 30); }, 2},
        {"rate 15,1,1", [&] { return GrabSetCaptureFrameRate(c.h, 15, 1, 1); }, 0},
        {"rate count 0", [&] { return GrabSetCaptureFrameRate(c.h, 0, 1, 1); }, 2},
        {"rate per 0", [&] { return GrabSetAviPlaybackFrameRate(c.h, 5, 0, 1); }, 2},
        {"round 1", [&] { return GrabSetRoundFrameSize(c.h, 1); }, 0},
        {"round 16", [&] { return GrabSetRoundFrameSize(c.h, 16); }, 0},
        {"round 0", [&] { return GrabSetRoundFrameSize(c.h, 0); }, 2},
        {"round 17", [&] { return GrabSetRoundFrameSize(c.h, 17); }, 2},
        {"quality -1", [&] { return GrabSetAviQuality(c.h, uint32_t(-1)); }, 0},
        {"quality 0", [&] { return GrabSetAviQuality(c.h, 0); }, 0},
        {"quality 10001", [&] { return GrabSetAviQuality(c.h, 10001); }, 2},
        {"quality -2", [&] { return GrabSetAviQuality(c.h, uint32_t(-2)); }, 2},
        {"quality 10000", [&] { return GrabSetAviQuality(c.h, 10000); }, 0},
        {"app audio stereo", [&] { return GrabSetCaptureAppAudioFormat(c.h, &stereo); }, 0},
        {"app audio align", [&] { return GrabSetCaptureAppAudioFormat(c.h, &badAlign); }, 13},
        {"app audio 7999", [&] { return GrabSetCaptureAppAudioFormat(c.h, &slow); }, 13},
        {"app audio null", [&] { return GrabSetCaptureAppAudioFormat(c.h, nullptr); }, 2},
        {"interleave 1,0", [&] { return GrabSetAviInterleave(c.h, 1, 0); }, 2},
        {"interleave 0,0", [&] { return GrabSetAviInterleave(c.h, 0, 0); }, 0},
        {"interleave 3,1", [&] { return GrabSetAviInterleave(c.h, 3, 1); }, 2},
        {"input 3", [&] { return GrabSetInput(c.h, 3, 0, nullptr); }, 2},
        {"output 2", [&] { return GrabSetOutput(c.h, 2); }, 2},
        {"audio source 3", [&] { return GrabSetAudioSource(c.h, 3); }, 2},
        {"capture mode 4", [&] { return GrabSetCaptureMode(c.h, 4); }, 2},
        {"avi audio null", [&] { return GrabSetAviAudioFormat(c.h, nullptr); }, 2},
        {"temp folder null", [&] { return GrabSetTempFolderA(c.h, nullptr, "x"); }, 2},
        {"output 0", [&] { return GrabSetOutput(c.h, 0); }, 0},
    };
    for (const Case& k : cases) {
        // The error is read twice to show that reading it clears nothing. Expected error 0 goes
        // with a return of 1; any other error goes with 0.
        EXPECT_EQ(k.call(), k.error == 0 ? 1 : 0) << k.what;
        EXPECT_EQ(GrabGetLastError(c.h), k.error) << k.what;
        EXPECT_EQ(GrabGetLastError(c.h), k.error) << k.what << ": reading clears nothing";
    }

    // Failed setters stored nothing; successful ones did.
    int32_t count = 0, per = 0, unit = 0, v = 0;
    GrabGetCaptureFrameRate(c.h, &count, &per, &unit);
    EXPECT_EQ(count, 15);
    GrabGetRoundFrameSize(c.h, &v);
    EXPECT_EQ(v, 16);
    GrabGetAviQuality(c.h, &v);
    EXPECT_EQ(v, 10000);
    int32_t mode = 0, value = 0;
    GrabGetAviInterleave(c.h, &mode, &value);
    EXPECT_EQ(mode, 0);
    // The default interleave value of 1 survives a switch to mode 0, because that mode keeps the
    // value.
    EXPECT_EQ(value, 1);  // mode 0 keeps the value
    // Booleans read back as 0 or 1.
    GrabSetBoostPriority(c.h, 42);
    GrabGetBoostPriority(c.h, &v);
    EXPECT_EQ(v, 1);
}

// Before each success a deliberate failure (output 7) leaves a parameter error behind. A success
// that did not write the last error would therefore show up as that stale error.
TEST(GrabInterface, EveryCallButGetLastErrorSetsTheLastError) {
    Capture c;
    // A caller reads the error right after the call it is about: a stale one would read as that call's.
    const std::function<void()> successes[] = {
        [&] { GrabGetCaptureState(c.h); },
        [&] { GrabGetFrameCount(c.h); },
        [&] { GrabGetDroppedFrameCount(c.h); },
        [&] { GrabGetMediaLength(c.h); },
        [&] { GrabGetEffectiveFrameRate(c.h); },
        [&] { GrabGetAudioDevices(c.h); },
        [&] { ASSERT_EQ(GrabSetRecordCursor(c.h, 1), 1); },
        [&] { ASSERT_EQ(GrabPaletteChanged(c.h), 1); },
    };
    for (size_t i = 0; i < std::size(successes); ++i) {
        SCOPED_TRACE("success " + std::to_string(i));
        ASSERT_EQ(GrabSetOutput(c.h, 7), 0);
        ASSERT_EQ(GrabGetLastError(c.h), GRAB_ERR_PARAMETER);
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_PARAMETER) << "reading does not clear it";
        successes[i]();
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_NONE);
    }
    // A failing call replaces the error of the one before.
    ASSERT_EQ(GrabSetOutput(c.h, 7), 0);
    // Stopping an idle capture fails with a state error, replacing the parameter error left by the
    // previous call.
    ASSERT_EQ(GrabStopCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_STATE);
}

// A required out pointer that is null fails the call with a parameter error.
TEST(GrabInterface, GettersNeedTheirPointers) {
    Capture c;
    int32_t v = 0;
    EXPECT_EQ(GrabGetOutput(c.h, nullptr), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_PARAMETER);
    EXPECT_EQ(GrabGetCaptureFrameRate(c.h, &v, nullptr, &v), 0);
    // The callback pointer is required here; a flag pointer alone is not enough.
    EXPECT_EQ(GrabGetVideoCallback(c.h, nullptr, &v, nullptr), 0);
    EXPECT_EQ(GrabGetFileNameA(c.h, nullptr), 0);
    EXPECT_EQ(GrabGetAviAudioFormat(c.h, nullptr, nullptr), 0);
    // Optional pointers may be null.
    EXPECT_EQ(GrabGetInput(c.h, &v, nullptr, nullptr), 1);
    GrabStateCallback cb = nullptr;
    EXPECT_EQ(GrabGetStateChangeCallback(c.h, &cb, nullptr), 1);
}

// The A calls take and return UTF-8, and the W calls take and return UTF-16. Each form reads back
// what the other stored.
TEST(GrabInterface, StringsInBothFormsAndTooLong) {
    Capture c;
    ASSERT_EQ(GrabSetFileNameA(c.h, "/tmp/d\xC3\xA9j\xC3\xA0.avi"), 1);
    char16_t wide[GRAB_MAX_PATH];
    ASSERT_EQ(GrabGetFileNameW(c.h, wide), 1);
    EXPECT_EQ(std::u16string(wide), u"/tmp/déjà.avi");
    ASSERT_EQ(GrabSetFileNameW(c.h, u"/tmp/ünï.avi"), 1);
    char narrow[GRAB_MAX_PATH];
    ASSERT_EQ(GrabGetFileNameA(c.h, narrow), 1);
    EXPECT_STREQ(narrow, "/tmp/\xC3\xBCn\xC3\xAF.avi");

    // GRAB_MAX_PATH characters leave no room for the terminator in a GRAB_MAX_PATH buffer, so the
    // name is rejected.
    const std::string tooLong(GRAB_MAX_PATH, 'x');
    EXPECT_EQ(GrabSetFileNameA(c.h, tooLong.c_str()), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_PARAMETER);
    // A rejected name, whether too long or malformed, leaves the stored name as it was.
    EXPECT_EQ(GrabSetFileNameA(c.h, "\xC3("), 0);  // not UTF-8
    ASSERT_EQ(GrabGetFileNameA(c.h, narrow), 1);
    EXPECT_STREQ(narrow, "/tmp/\xC3\xBCn\xC3\xAF.avi");  // unchanged
    // A null name succeeds and clears the stored name to empty.
    EXPECT_EQ(GrabSetFileNameA(c.h, nullptr), 1);
    ASSERT_EQ(GrabGetFileNameA(c.h, narrow), 1);
    EXPECT_STREQ(narrow, "");

    // The display name follows the same rules.
    ASSERT_EQ(GrabGetDisplayNameA(c.h, narrow), 1);
    EXPECT_STREQ(narrow, "") << "$DISPLAY by default";
    ASSERT_EQ(GrabSetDisplayNameW(c.h, u":7.0"), 1);
    ASSERT_EQ(GrabGetDisplayNameA(c.h, narrow), 1);
    EXPECT_STREQ(narrow, ":7.0");
    EXPECT_EQ(GrabSetDisplayNameA(c.h, tooLong.c_str()), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_PARAMETER);
    ASSERT_EQ(GrabGetDisplayNameW(c.h, wide), 1);
    EXPECT_EQ(std::u16string(wide), u":7.0");
    EXPECT_EQ(GrabGetDisplayNameA(c.h, nullptr), 0);
    EXPECT_EQ(GrabSetDisplayNameA(c.h, nullptr), 1);
    ASSERT_EQ(GrabGetDisplayNameA(c.h, narrow), 1);
    EXPECT_STREQ(narrow, "");

    // A folder is kept when the prefix then fails; a null prefix leaves the prefix alone.
    ASSERT_EQ(GrabSetTempFolderA(c.h, "/var/tmp/", "pre"), 1);
    EXPECT_EQ(GrabSetTempFolderA(c.h, "/srv/", tooLong.c_str()), 0);
    char folder[GRAB_MAX_PATH], prefix[GRAB_MAX_PATH];
    ASSERT_EQ(GrabGetTempFolderA(c.h, folder, prefix), 1);
    EXPECT_STREQ(folder, "/srv/");
    EXPECT_STREQ(prefix, "pre");
    ASSERT_EQ(GrabSetTempFolderW(c.h, u"/opt/", nullptr), 1);
    ASSERT_EQ(GrabGetTempFolderA(c.h, folder, prefix), 1);
    EXPECT_STREQ(folder, "/opt/");
    EXPECT_STREQ(prefix, "pre");
}

// cbSize 12 makes the stored format 18 + 12 = 30 bytes. A buffer declared as 29 bytes is refused
// with a parameter error. With 30 bytes the header and extra bytes come back unchanged.
TEST(GrabInterface, AviAudioFormatWithExtraBytes) {
    Capture c;
    struct {
        GrabWaveFormatEx f;
        uint8_t extra[12];
    } mp3{{0x55, 1, 22050, 4000, 1, 0, 12}, {1, 0, 2, 0, 0, 0, 0x20, 0x01, 1, 0, 0x71, 0x05}};
    ASSERT_EQ(GrabSetAviAudioFormat(c.h, &mp3.f), 1);
    uint32_t size = 0;
    ASSERT_EQ(GrabGetAviAudioFormat(c.h, nullptr, &size), 1);
    EXPECT_EQ(size, 30u);
    std::vector<uint8_t> out(30);
    uint32_t small = 29;
    EXPECT_EQ(GrabGetAviAudioFormat(c.h, reinterpret_cast<GrabWaveFormatEx*>(out.data()), &small), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_PARAMETER);
    ASSERT_EQ(GrabGetAviAudioFormat(c.h, reinterpret_cast<GrabWaveFormatEx*>(out.data()), &size), 1);
    EXPECT_EQ(std::memcmp(out.data(), &mp3, 30), 0);
}

// Each reset group restores only its own properties.
TEST(GrabInterface, ResetGroups) {
    Capture c;
    ASSERT_EQ(GrabSetAviVideoCodec(c.h, GRAB_FOURCC('M', 'S', 'V', 'C')), 1);
    ASSERT_EQ(GrabSetCaptureFrameRate(c.h, 30, 1, 1), 1);
    ASSERT_EQ(GrabSetFileNameA(c.h, "/tmp/x.avi"), 1);
    ASSERT_EQ(GrabSetTempFolderA(c.h, "/srv", "p"), 1);
    // Null callback, flag 1, user value 77.
    ASSERT_EQ(GrabSetVideoCallback(c.h, nullptr, 1, 77), 1);
    ASSERT_EQ(GrabSetDisplayNameA(c.h, ":3"), 1);

    // The files group clears the file name, the folder and the prefix. The codec, the rate and the
    // display stay as they were, and the unknown bit 0x100 does not make the call fail.
    ASSERT_EQ(GrabResetProperties(c.h, GRAB_RESET_FILES | 0x100), 1);
    int32_t v = 0, count = 0, per = 0, unit = 0;
    GrabGetAviVideoCodec(c.h, &v);
    EXPECT_EQ(uint32_t(v), GRAB_FOURCC('M', 'S', 'V', 'C'));
    GrabGetCaptureFrameRate(c.h, &count, &per, &unit);
    EXPECT_EQ(count, 30);
    char name[GRAB_MAX_PATH], folder[GRAB_MAX_PATH], prefix[GRAB_MAX_PATH];
    GrabGetFileNameA(c.h, name);
    EXPECT_STREQ(name, "");
    GrabGetTempFolderA(c.h, folder, prefix);
    EXPECT_EQ(folder[std::strlen(folder) - 1], '/');
    // The folder returns to the system default, which ends in a slash and so differs from "/srv".
    EXPECT_STRNE(folder, "/srv");
    EXPECT_STREQ(prefix, "");
    char display[GRAB_MAX_PATH];
    GrabGetDisplayNameA(c.h, display);
    EXPECT_STREQ(display, ":3") << "the display belongs to the capture group";

    // The capture and AVI groups restore the codec, a rate count of 5, a callback flag of 0 and an
    // empty display name. The user value 77 is kept.
    ASSERT_EQ(GrabResetProperties(c.h, GRAB_RESET_CAPTURE | GRAB_RESET_AVI), 1);
    GrabGetAviVideoCodec(c.h, &v);
    EXPECT_EQ(uint32_t(v), GRAB_FOURCC('q', 'v', 's', 'c'));
    GrabGetCaptureFrameRate(c.h, &count, &per, &unit);
    EXPECT_EQ(count, 5);
    GrabVideoCallback cb = nullptr;
    int32_t flag = 1, user = 0;
    GrabGetVideoCallback(c.h, &cb, &flag, &user);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(user, 77);  // user values are not reset
    GrabGetDisplayNameA(c.h, display);
    EXPECT_STREQ(display, "");
}

// None of these start failures needs an X display. The file-name error comes first while the
// folder is set. With the name still empty, an empty folder gives the folder error instead, so the
// folder is checked before the name.
TEST(GrabInterface, StartChecksBeforeAnyDisplayIsNeeded) {
    Capture c;
    // Output none without a callback.
    ASSERT_EQ(GrabSetOutput(c.h, 0), 1);
    EXPECT_EQ(GrabStartCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_NO_OUTPUT);
    // Output to a file with an empty name, then with an empty temporary folder.
    ASSERT_EQ(GrabSetOutput(c.h, 1), 1);
    EXPECT_EQ(GrabStartCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_FILE_NAME);
    ASSERT_EQ(GrabSetTempFolderA(c.h, "", nullptr), 1);
    EXPECT_EQ(GrabStartCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_TEMP_FOLDER);
    // An existing output file that cannot be deleted (a non-empty folder in its place).
    ASSERT_EQ(GrabResetProperties(c.h, GRAB_RESET_FILES), 1);
    char dir[] = "/tmp/framecap-keepXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string inner = std::string(dir) + "/inner";
    std::fclose(std::fopen(inner.c_str(), "w"));
    ASSERT_EQ(GrabSetFileNameA(c.h, dir), 1);
    EXPECT_EQ(GrabStartCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_FILE_CREATE);
    std::remove(inner.c_str());
    rmdir(dir);
    EXPECT_EQ(GrabGetCaptureState(c.h), GRAB_STATE_IDLE);
}

// Takes the process's display away for one test, and gives it back.
class NoDisplay {
    slidora::test::ScopedEnv display_{"DISPLAY", nullptr};
    slidora::test::ScopedEnv platform_{"QT_QPA_PLATFORM", nullptr};
};

// With no display, the save dialog cannot open. The start must fail with a resource error and stay
// idle, rather than act as if the user had cancelled. A real temporary folder is set before the
// start.
TEST(GrabInterface, DialogsThatCannotOpenAreResourceErrors) {
    NoDisplay noDisplay;
    Capture c;
    // Nothing may pass for the user's cancel: the start fails and says why.
    char folder[] = "/tmp/framecap-dialogXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(GrabSetTempFolderA(c.h, folder, nullptr), 1);
    ASSERT_EQ(GrabSetFileSaveDialog(c.h, 1), 1);
    EXPECT_EQ(GrabStartCapture(c.h), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_RESOURCE);
    EXPECT_EQ(GrabGetCaptureState(c.h), GRAB_STATE_IDLE);
    rmdir(folder);

    int32_t codec = 0;
    ASSERT_EQ(GrabSetAviVideoCodec(c.h, GRAB_FOURCC('M', 'S', 'V', 'C')), 1);
    // A properties dialog that cannot open fails with a resource error and leaves the chosen codec
    // unchanged.
    EXPECT_EQ(GrabAviVideoPropertiesDialog(c.h, 0), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_RESOURCE);
    GrabGetAviVideoCodec(c.h, &codec);
    EXPECT_EQ(uint32_t(codec), GRAB_FOURCC('M', 'S', 'V', 'C'));
    EXPECT_EQ(GrabAviAudioPropertiesDialog(c.h, 0), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_RESOURCE);
}

// While idle, every control call is refused with a state error. Application audio is refused too.
// A palette change is accepted even while idle.
TEST(GrabInterface, ControlCallsRefusedWhileIdle) {
    Capture c;
    struct {
        const char* what;
        GRAB_BOOL (*call)(GrabCapture);
    } calls[] = {{"stop", GrabStopCapture},
                 {"pause", GrabPauseCapture},
                 {"resume", GrabResumeCapture},
                 {"abort", GrabAbortCapture},
                 {"event", GrabCaptureEvent}};
    for (const auto& k : calls) {
        EXPECT_EQ(k.call(c.h), 0) << k.what;
        EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_STATE) << k.what;
    }
    const uint8_t samples[4] = {};
    EXPECT_EQ(GrabAppAudio(c.h, 0, 4, samples), 0);
    EXPECT_EQ(GrabGetLastError(c.h), GRAB_ERR_STATE);
    EXPECT_EQ(GrabPaletteChanged(c.h), 1);
}

}  // namespace

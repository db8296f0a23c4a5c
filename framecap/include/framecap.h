/* framecap: screen, cursor and sound capture into AVI files. Flat C interface.
 *
 * Contract for every function below:
 *  - A capture handle is valid from GrabCreateCapture* until GrabDestroyCapture. Any other handle (never
 *    created, already destroyed, null) makes the call return its family's failure value at once:
 *    0 for GRAB_BOOL calls, -1 for the counters and GrabGetAudioDevices, -1.0f for
 *    GrabGetEffectiveFrameRate, GRAB_STATE_IDLE for GrabGetCaptureState, GRAB_ERR_PARAMETER for
 *    GrabGetLastError.
 *  - On a valid handle every call except GrabGetLastError sets the last error, the queries included: a
 *    successful call clears it, a failing one returns its failure value and leaves a GRAB_ERR_* code
 *    there. A failing setter stores nothing. A capture that fails on its own threads holds its code for
 *    the next GrabGetLastError, whatever succeeds meanwhile (polling the state until idle, for one); a
 *    call that fails meanwhile, or the next GrabStartCapture, replaces it.
 *  - GRAB_BOOL results are 1 (success) or 0 (failure). No C++ exception leaves the library.
 *  - Strings: the A forms take UTF-8, the W forms UTF-16. Every path holds at most GRAB_MAX_PATH code
 *    units including the terminator; output buffers must hold GRAB_MAX_PATH code units.
 *  - Calls on one capture object are serialised by the object's lock; any thread may call.
 *  - Callbacks run on the library's capture thread with no library lock held. From inside a callback
 *    the control and query calls may be used, but GrabDestroyCapture on the same object must not (it
 *    waits for the very thread that runs the callback).
 */
#ifndef FRAMECAP_H
#define FRAMECAP_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(FRAMECAP_BUILD)
#define FRAMECAP_API __attribute__((visibility("default")))
#else
#define FRAMECAP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t GRAB_BOOL;
typedef struct GrabCaptureObject* GrabCapture;
/* An X11 window id (0 = none). */
typedef unsigned long GrabWindow;

#define GRAB_MAX_PATH 260

/* Capture states: bit patterns; GRAB_STATE_STOPPING shares bits with STARTING and PAUSED. */
#define GRAB_STATE_STARTING 1
#define GRAB_STATE_CAPTURING 2
#define GRAB_STATE_FINISHING 4
#define GRAB_STATE_IDLE 8
#define GRAB_STATE_PAUSED 16
#define GRAB_STATE_STOPPING 17

/* Error codes (GrabGetLastError and the error callback). */
#define GRAB_ERR_NONE 0
#define GRAB_ERR_STATE 1
#define GRAB_ERR_PARAMETER 2
#define GRAB_ERR_TEMP_FOLDER 3
#define GRAB_ERR_FILE_NAME 4
#define GRAB_ERR_AREA 5
#define GRAB_ERR_NO_OUTPUT 6
#define GRAB_ERR_AUDIO_DEVICE 7
#define GRAB_ERR_RESOURCE 8
#define GRAB_ERR_FINISH 9
#define GRAB_ERR_FILE_CREATE 10
#define GRAB_ERR_AVI_WRITE 11
#define GRAB_ERR_AUDIO_CONVERT 12
#define GRAB_ERR_AUDIO_FORMAT 13
#define GRAB_ERR_AUDIO_SUGGEST 14
#define GRAB_ERR_AUDIO_OPEN 15
#define GRAB_ERR_AUDIO_START 16
#define GRAB_ERR_WAV_CREATE 17
#define GRAB_ERR_WAV_WRITE 18
#define GRAB_ERR_CODEC 19

/* Flags of GrabResetProperties. */
#define GRAB_RESET_CAPTURE 1
#define GRAB_RESET_FILES 2
#define GRAB_RESET_AVI 4

/* Input modes, outputs, audio sources and capture modes. */
#define GRAB_INPUT_SCREEN 0
#define GRAB_INPUT_WINDOW 1
#define GRAB_INPUT_REGION 2
#define GRAB_OUTPUT_NONE 0
#define GRAB_OUTPUT_AVI 1
#define GRAB_AUDIO_NONE 0
#define GRAB_AUDIO_DEVICE 1
#define GRAB_AUDIO_APPLICATION 2
#define GRAB_CAPTURE_MODE_CONTINUOUS 0   /* every frame is a full grab */
#define GRAB_CAPTURE_MODE_CHANGES 1      /* grabs only what changed near the cursor and active window */
#define GRAB_CAPTURE_MODE_EVENT_REGRAB 2 /* repeats the last grab; GrabCaptureEvent forces a full one */
#define GRAB_CAPTURE_MODE_ON_EVENT 3     /* one frame per GrabCaptureEvent */

/* Units of a frame rate triple: count frames per (per x unit) seconds. */
#define GRAB_UNIT_SECOND 1
#define GRAB_UNIT_MINUTE 60
#define GRAB_UNIT_HOUR 3600

#define GRAB_FOURCC(a, b, c, d)                                                                \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | \
     ((uint32_t)(uint8_t)(d) << 24))

#define GRAB_WAVE_FORMAT_PCM 1

typedef struct GrabRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} GrabRect;

/* Same layout as WAVEFORMATEX; cbSize extra bytes may follow. */
#pragma pack(push, 1)
typedef struct GrabWaveFormatEx {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} GrabWaveFormatEx;
#pragma pack(pop)

/* Same layout as BITMAPINFOHEADER (40 bytes). Frames are bottom-up when biHeight > 0. */
typedef struct GrabBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; /* 0 = uncompressed RGB */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} GrabBitmapInfoHeader;

typedef struct GrabRgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} GrabRgbQuad;

/* Header followed by biClrUsed colour-table entries (256 for 8-bit frames, none otherwise). */
typedef struct GrabBitmapInfo {
    GrabBitmapInfoHeader bmiHeader;
    GrabRgbQuad bmiColors[1];
} GrabBitmapInfo;

/* Passed to the video callback for every grabbed frame; valid only during the call. Frames are
 * 32-bit BGRX (24/32-bit displays), 16-bit X1R5G5B5 (15/16-bit displays) or 8-bit indexed with a
 * 256-entry colour table (8-bit PseudoColor displays); rows are bottom-up, padded to 4 bytes. */
typedef struct GrabFrameInfo {
    void* deviceContext;    /* the capture thread's X connection (xcb_connection_t*) */
    void* bitmap;           /* opaque handle of the frame bitmap */
    unsigned long palette;  /* colormap id on 8-bit displays, else 0 */
    GrabBitmapInfo* format; /* header and colour table of the frame */
    void* bits;             /* the pixels; the callback may draw into them */
    int32_t cursorX;        /* cursor position minus the area's left edge; 0 when the cursor flag is off */
    int32_t cursorY;        /* cursor position minus the area's top edge; 0 when the cursor flag is off */
    const void* cursor;     /* XFixesCursorImage* of the cursor, or null (flag off, outside, unknown) */
} GrabFrameInfo;

/* Results of callbacks are not used. */
typedef void (*GrabStateCallback)(int32_t newState, int32_t userValue);
typedef void (*GrabErrorCallback)(int32_t errorCode, int32_t userValue);
typedef void (*GrabVideoCallback)(GrabFrameInfo* frame, int32_t userValue);

/* ---- Lifetime ---- */

/* Creates a capture object with every property at its default; state GRAB_STATE_IDLE. The argument is
 * reserved and unused. Null when memory runs out. */
FRAMECAP_API GrabCapture GrabCreateCaptureA(const char* reserved);
FRAMECAP_API GrabCapture GrabCreateCaptureW(const char16_t* reserved);
/* Refused in GRAB_STATE_FINISHING. Otherwise aborts a running capture, waits for its threads (no end
 * callbacks for it, no final file), deletes its temporary files and frees the object. */
FRAMECAP_API GRAB_BOOL GrabDestroyCapture(GrabCapture capture);

/* ---- Capture control ---- */

/* Admitted in IDLE. Validates the properties and starts the capture threads; returns at once.
 * Returns 1 without starting when the user cancels the save dialog; a save dialog that cannot be shown
 * (no display) or gives a path of GRAB_MAX_PATH bytes or more is GRAB_ERR_RESOURCE. */
FRAMECAP_API GRAB_BOOL GrabStartCapture(GrabCapture capture);
/* Admitted in STARTING, CAPTURING, PAUSED, STOPPING. Requests a stop; the file is completed by the
 * capture thread. Poll GrabGetCaptureState (or use the state callback) for GRAB_STATE_IDLE. */
FRAMECAP_API GRAB_BOOL GrabStopCapture(GrabCapture capture);
/* Admitted in STARTING, CAPTURING, STOPPING. */
FRAMECAP_API GRAB_BOOL GrabPauseCapture(GrabCapture capture);
/* Admitted in PAUSED, STOPPING. */
FRAMECAP_API GRAB_BOOL GrabResumeCapture(GrabCapture capture);
/* Admitted in every state but IDLE and FINISHING. Discards the recording; returns without waiting. */
FRAMECAP_API GRAB_BOOL GrabAbortCapture(GrabCapture capture);
/* Admitted in CAPTURING. Mode 3: takes one frame. Mode 2: the next frame is a full re-grab. */
FRAMECAP_API GRAB_BOOL GrabCaptureEvent(GrabCapture capture);
/* Admitted in CAPTURING. Hands one buffer of application audio (a whole number of blocks of the
 * application audio format) to the recorder and waits, bounded, until it is written. Returns 0 without
 * an error code when no application-audio recorder runs. */
FRAMECAP_API GRAB_BOOL GrabAppAudio(GrabCapture capture, int32_t reserved, uint32_t byteCount,
                                    const void* data);
/* Any state: the frame format is rebuilt from the display before the next frame. */
FRAMECAP_API GRAB_BOOL GrabPaletteChanged(GrabCapture capture);

/* ---- Queries (values may change between calls while a capture runs) ---- */

FRAMECAP_API int32_t GrabGetCaptureState(GrabCapture capture);
FRAMECAP_API int32_t GrabGetFrameCount(GrabCapture capture);        /* frame slots, written and dropped */
FRAMECAP_API int32_t GrabGetDroppedFrameCount(GrabCapture capture); /* dropped frame slots */
FRAMECAP_API int32_t GrabGetMediaLength(GrabCapture capture);       /* milliseconds */
FRAMECAP_API float GrabGetEffectiveFrameRate(GrabCapture capture);
FRAMECAP_API int32_t GrabGetLastError(GrabCapture capture); /* does not clear the error */
FRAMECAP_API int32_t GrabGetAudioDevices(GrabCapture capture);

/* ---- Properties: setters admitted only in IDLE (except RecordCursor and MuteAudio), getters always.
 * Getters need their first out-pointer; "optional" ones may be null. ---- */

/* mode 0 whole screen, 1 window (X11 window id), 2 region; rect may be null (region unchanged). */
FRAMECAP_API GRAB_BOOL GrabSetInput(GrabCapture capture, int32_t mode, GrabWindow window,
                                    const GrabRect* rect);
FRAMECAP_API GRAB_BOOL GrabGetInput(GrabCapture capture, int32_t* mode, GrabWindow* window /* optional */,
                                    GrabRect* rect /* optional */);
FRAMECAP_API GRAB_BOOL GrabSetOutput(GrabCapture capture, int32_t output);
FRAMECAP_API GRAB_BOOL GrabGetOutput(GrabCapture capture, int32_t* output);
/* count and per non-zero; unit 1, 60 or 3600. */
FRAMECAP_API GRAB_BOOL GrabSetCaptureFrameRate(GrabCapture capture, int32_t count, int32_t per, int32_t unit);
FRAMECAP_API GRAB_BOOL GrabGetCaptureFrameRate(GrabCapture capture, int32_t* count, int32_t* per,
                                               int32_t* unit);
FRAMECAP_API GRAB_BOOL GrabSetRecordCursor(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetRecordCursor(GrabCapture capture, int32_t* on);
FRAMECAP_API GRAB_BOOL GrabSetAudioSource(GrabCapture capture, int32_t source);
FRAMECAP_API GRAB_BOOL GrabGetAudioSource(GrabCapture capture, int32_t* source);
/* device index, or -1 for the default device; -3 after a capture with application audio. */
FRAMECAP_API GRAB_BOOL GrabSetAudioCaptureDevice(GrabCapture capture, int32_t device);
FRAMECAP_API GRAB_BOOL GrabGetAudioCaptureDevice(GrabCapture capture, int32_t* device);
FRAMECAP_API GRAB_BOOL GrabSetOptimalCaptureFrameRate(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetOptimalCaptureFrameRate(GrabCapture capture, int32_t* on);
FRAMECAP_API GRAB_BOOL GrabSetHideCaptureRectangle(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetHideCaptureRectangle(GrabCapture capture, int32_t* on);
/* 1..16 */
FRAMECAP_API GRAB_BOOL GrabSetRoundFrameSize(GrabCapture capture, uint32_t multiple);
FRAMECAP_API GRAB_BOOL GrabGetRoundFrameSize(GrabCapture capture, int32_t* multiple);
FRAMECAP_API GRAB_BOOL GrabSetBoostPriority(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetBoostPriority(GrabCapture capture, int32_t* on);
/* 0..3 (GRAB_CAPTURE_MODE_*) */
FRAMECAP_API GRAB_BOOL GrabSetCaptureMode(GrabCapture capture, int32_t mode);
FRAMECAP_API GRAB_BOOL GrabGetCaptureMode(GrabCapture capture, int32_t* mode);
/* PCM only (GRAB_ERR_AUDIO_FORMAT otherwise); 18 bytes copied, cbSize stored as 0. */
FRAMECAP_API GRAB_BOOL GrabSetCaptureAppAudioFormat(GrabCapture capture, const GrabWaveFormatEx* format);
FRAMECAP_API GRAB_BOOL GrabGetCaptureAppAudioFormat(GrabCapture capture, GrabWaveFormatEx* format);
FRAMECAP_API GRAB_BOOL GrabSetMuteAudio(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetMuteAudio(GrabCapture capture, int32_t* on);
FRAMECAP_API GRAB_BOOL GrabSetStateChangeCallback(GrabCapture capture, GrabStateCallback callback,
                                                  int32_t userValue);
FRAMECAP_API GRAB_BOOL GrabGetStateChangeCallback(GrabCapture capture, GrabStateCallback* callback,
                                                  int32_t* userValue /* optional */);
FRAMECAP_API GRAB_BOOL GrabSetErrorCallback(GrabCapture capture, GrabErrorCallback callback,
                                            int32_t userValue);
FRAMECAP_API GRAB_BOOL GrabGetErrorCallback(GrabCapture capture, GrabErrorCallback* callback,
                                            int32_t* userValue /* optional */);
/* cursorFlag non-zero: the frame info carries the cursor position and image. */
FRAMECAP_API GRAB_BOOL GrabSetVideoCallback(GrabCapture capture, GrabVideoCallback callback,
                                            int32_t cursorFlag, int32_t userValue);
FRAMECAP_API GRAB_BOOL GrabGetVideoCallback(GrabCapture capture, GrabVideoCallback* callback,
                                            int32_t* cursorFlag, int32_t* userValue /* optional */);
FRAMECAP_API GRAB_BOOL GrabSetFileSaveDialog(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetFileSaveDialog(GrabCapture capture, int32_t* on);
FRAMECAP_API GRAB_BOOL GrabSetFileSaveDialogOwnerWindow(GrabCapture capture, GrabWindow owner);
FRAMECAP_API GRAB_BOOL GrabGetFileSaveDialogOwnerWindow(GrabCapture capture, GrabWindow* owner);
/* null sets the empty name */
FRAMECAP_API GRAB_BOOL GrabSetFileNameA(GrabCapture capture, const char* fileName);
FRAMECAP_API GRAB_BOOL GrabSetFileNameW(GrabCapture capture, const char16_t* fileName);
FRAMECAP_API GRAB_BOOL GrabGetFileNameA(GrabCapture capture, char* fileName /* GRAB_MAX_PATH */);
FRAMECAP_API GRAB_BOOL GrabGetFileNameW(GrabCapture capture, char16_t* fileName /* GRAB_MAX_PATH */);
/* folder required; a null prefix leaves the prefix unchanged */
FRAMECAP_API GRAB_BOOL GrabSetTempFolderA(GrabCapture capture, const char* folder, const char* prefix);
FRAMECAP_API GRAB_BOOL GrabSetTempFolderW(GrabCapture capture, const char16_t* folder,
                                          const char16_t* prefix);
FRAMECAP_API GRAB_BOOL GrabGetTempFolderA(GrabCapture capture, char* folder, char* prefix /* optional */);
FRAMECAP_API GRAB_BOOL GrabGetTempFolderW(GrabCapture capture, char16_t* folder,
                                          char16_t* prefix /* optional */);
/* The X display the capture records, named as in $DISPLAY (":1", "host:0.1"); null sets the empty name.
 * Empty (the default) means $DISPLAY as it is when the capture starts. Every X connection a capture opens
 * uses it: the start's screen, monitor, window and pixel-format queries and the capture, rectangle and
 * refresh threads (frames, cursor, key presses, colour map). The dialogs stay on the host's own display.
 * A display that cannot be opened fails the start (or ends the capture) with GRAB_ERR_RESOURCE.
 * Capture group of GrabResetProperties. */
FRAMECAP_API GRAB_BOOL GrabSetDisplayNameA(GrabCapture capture, const char* displayName);
FRAMECAP_API GRAB_BOOL GrabSetDisplayNameW(GrabCapture capture, const char16_t* displayName);
FRAMECAP_API GRAB_BOOL GrabGetDisplayNameA(GrabCapture capture, char* displayName /* GRAB_MAX_PATH */);
FRAMECAP_API GRAB_BOOL GrabGetDisplayNameW(GrabCapture capture, char16_t* displayName /* GRAB_MAX_PATH */);
/* kilobytes per second */
FRAMECAP_API GRAB_BOOL GrabSetAviDataRate(GrabCapture capture, int32_t kilobytesPerSecond);
FRAMECAP_API GRAB_BOOL GrabGetAviDataRate(GrabCapture capture, int32_t* kilobytesPerSecond);
/* -1 (codec default) or 0..10000 */
FRAMECAP_API GRAB_BOOL GrabSetAviQuality(GrabCapture capture, uint32_t quality);
FRAMECAP_API GRAB_BOOL GrabGetAviQuality(GrabCapture capture, int32_t* quality);
FRAMECAP_API GRAB_BOOL GrabSetAviKeyframeRate(GrabCapture capture, int32_t everyFrames);
FRAMECAP_API GRAB_BOOL GrabGetAviKeyframeRate(GrabCapture capture, int32_t* everyFrames);
/* a GRAB_FOURCC code, e.g. GRAB_FOURCC('M','S','V','C') */
FRAMECAP_API GRAB_BOOL GrabSetAviVideoCodec(GrabCapture capture, uint32_t fourcc);
FRAMECAP_API GRAB_BOOL GrabGetAviVideoCodec(GrabCapture capture, int32_t* fourcc);
/* copies 18 + cbSize bytes; any format (PCM is checked at start) */
FRAMECAP_API GRAB_BOOL GrabSetAviAudioFormat(GrabCapture capture, const GrabWaveFormatEx* format);
/* null format: stores the needed size in *size and returns 1; else *size must be at least that size */
FRAMECAP_API GRAB_BOOL GrabGetAviAudioFormat(GrabCapture capture, GrabWaveFormatEx* format, uint32_t* size);
/* mode 0 off (value kept), 1 every value frames, 2 every value seconds (value non-zero) */
FRAMECAP_API GRAB_BOOL GrabSetAviInterleave(GrabCapture capture, int32_t mode, int32_t value);
FRAMECAP_API GRAB_BOOL GrabGetAviInterleave(GrabCapture capture, int32_t* mode,
                                            int32_t* value /* optional */);
FRAMECAP_API GRAB_BOOL GrabSetAviCustomPlaybackFrameRate(GrabCapture capture, int32_t on);
FRAMECAP_API GRAB_BOOL GrabGetAviCustomPlaybackFrameRate(GrabCapture capture, int32_t* on);
FRAMECAP_API GRAB_BOOL GrabSetAviPlaybackFrameRate(GrabCapture capture, int32_t count, int32_t per,
                                                   int32_t unit);
FRAMECAP_API GRAB_BOOL GrabGetAviPlaybackFrameRate(GrabCapture capture, int32_t* count, int32_t* per,
                                                   int32_t* unit);

/* ---- Dialogs and reset (admitted only in IDLE) ---- */

/* The two choosers are modal. 1 on OK and on cancel; GRAB_ERR_RESOURCE when none can be shown (no display).
 * Compressor chooser: OK stores codec, quality, key frame rate and data rate. */
FRAMECAP_API GRAB_BOOL GrabAviVideoPropertiesDialog(GrabCapture capture, GrabWindow owner);
/* Audio format chooser titled "Audio Format": OK replaces the AVI audio format. */
FRAMECAP_API GRAB_BOOL GrabAviAudioPropertiesDialog(GrabCapture capture, GrabWindow owner);
/* Restores the defaults of the groups whose GRAB_RESET_* bits are set. */
FRAMECAP_API GRAB_BOOL GrabResetProperties(GrabCapture capture, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif

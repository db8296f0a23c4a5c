/* libtvc: converts recordings and still pictures into DVD-Video MPEG-2 program streams.
 *
 * Flat C interface over FFmpeg. A conversion is synchronous: TvcConvert runs on the calling thread and
 * calls every callback from within itself, on that same thread, before it returns. Handles are opaque;
 * strings are UTF-8 and copied in. No call keeps a pointer the caller passed in after it returns.
 *
 * Errors: every call except TvcGetError/TvcGetErrorStr sets the calling thread's last error (0 when the
 * call succeeded). Calls returning int32_t return 1 on success and 0 on failure unless stated.
 * During TvcConvert, problems are also reported through the error callback; after TvcConvert the last
 * error is the first problem the conversion met, even one it went past.
 *
 * From inside a callback a caller may use the list calls, the source calls on the source it was given,
 * TvcImgShowInRect, TvcGetElapsedTime, TvcGetRemainingTime, TvcMakeTimeStr and TvcAbort; it must not
 * call TvcConvert or TvcFree on the converter that is running (they fail with TVC_ERR_BUSY).
 */
#ifndef TVC_H
#define TVC_H

#include <stdint.h>

#if defined(TVC_BUILD)
#define TVC_API __attribute__((visibility("default")))
#else
#define TVC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvcConverter* TvcHandle;
typedef struct TvcList* TvcListHandle;
typedef struct TvcSource* TvcSourceHandle; /* valid only inside the source callback it was given to */
typedef struct TvcImage* TvcImageHandle;   /* valid only inside the video callback it was given to */

/* Error codes (TvcGetError, error callback). */
enum {
    TVC_OK = 0,
    TVC_ERR_BAD_HANDLE = 1,   /* null or already freed handle */
    TVC_ERR_BAD_ARGUMENT = 2, /* null pointer, out-of-range value */
    TVC_ERR_NO_MEMORY = 3,
    TVC_ERR_OPEN_INPUT = 4,      /* an input file is missing or not a media file */
    TVC_ERR_NO_VIDEO_STREAM = 5, /* a video input holds no video */
    TVC_ERR_DECODE = 6,          /* an input could not be decoded */
    TVC_ERR_TRUNCATED = 7,       /* an input ended before its header said */
    TVC_ERR_AUDIO_INPUT = 8,     /* a sound input could not be opened or decoded */
    TVC_ERR_OUTPUT = 9,          /* the output file could not be written */
    TVC_ERR_ENCODE = 10,
    TVC_ERR_NO_VIDEO = 11,      /* the video sources gave no picture at all */
    TVC_ERR_ABORTED = 12,       /* TvcAbort stopped the conversion */
    TVC_ERR_BUSY = 13,          /* the converter is converting */
    TVC_ERR_NAME_TOO_LONG = 14, /* a name does not fit the caller's buffer */
    TVC_ERR_BAD_FORMAT = 15,    /* a format the output cannot carry */
    TVC_ERR_BAD_BITMAP = 16,    /* a bitmap the library cannot read */
    TVC_ERR_INTERNAL = 17
};
#define TVC_ERR_LAST TVC_ERR_INTERNAL

/* List entry kinds (TvcListAdd). */
#define TVC_LIST_VIDEO 8
#define TVC_LIST_AUDIO 16

/* Progress status codes (progress callback). */
#define TVC_PROGRESS_DONE 0      /* the conversion has ended; TvcGetElapsedTime gives its time */
#define TVC_PROGRESS_PREPARING 1 /* before the first frame */
#define TVC_PROGRESS_REDUCING 2  /* palette reduction; DVD output never sends it */
#define TVC_PROGRESS_FRAMES 3    /* frames and samples done so far, sent after every input frame */

/* Replies to the error callback. The reply starts as TVC_REPLY_ABORT. Errors that leave nothing to go on
 * with (no picture, output not writable) end the conversion whatever the reply. */
#define TVC_REPLY_ABORT 1
#define TVC_REPLY_CONTINUE                                                         \
    2 /* skip what failed: a bad sound input becomes silence, a broken video input \
         ends where it broke */

/* Output format preset families (TvcSetFormatPreset). */
#define TVC_PRESET_DVD 2

/* MPEG-2 aspect_ratio_information codes (TvcVideoSetAspectRatio). */
#define TVC_ASPECT_4_3 2
#define TVC_ASPECT_16_9 3

/* A device-independent bitmap (TvcSourceSetDIB): this header, then for 8 bits per pixel a colour table of
 * `clrUsed` (0 means 256) entries of 4 bytes (blue, green, red, 0), then the rows, each padded to 4 bytes.
 * A positive height stores rows bottom-up, a negative one top-down. Uncompressed only (compression 0);
 * 8, 24 (blue, green, red) or 32 (blue, green, red, unused) bits per pixel. */
typedef struct TvcBitmapInfoHeader {
    uint32_t size; /* sizeof(TvcBitmapInfoHeader) = 40 */
    int32_t width;
    int32_t height;
    uint16_t planes; /* 1 */
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
} TvcBitmapInfoHeader;

/* The drawing target of TvcImgShowInRect: a caller-owned 32-bit image, pixels as 0xAARRGGBB words in
 * native byte order (QImage::Format_RGB32), rows top-down, `stride` bytes apart. */
typedef struct TvcCanvas {
    void* bits;
    int32_t width;
    int32_t height;
    int32_t stride;
} TvcCanvas;

/* Callbacks: all are called on the thread inside TvcConvert. */
/* Asks for video or sound input number `index` (0, 1, ...); answer with TvcSourceSetFile or
 * TvcSourceSetDIB, or TvcSourceFinished when there is no more. Not answering counts as finished. */
typedef void (*TvcSourceFunc)(TvcSourceHandle source, int32_t index);
/* Each output picture, numbered from 0, before it is encoded. */
typedef void (*TvcVideoFunc)(TvcHandle converter, TvcImageHandle image, int64_t frameNumber);
/* Each block of output sound: interleaved 16-bit samples, `sampleCount` per channel. */
typedef void (*TvcAudioFunc)(TvcHandle converter, const int16_t* samples, int32_t sampleCount);
/* Progress (TVC_PROGRESS_*); frames and samples are counted in the inputs' own units, so they reach
 * TvcListGetFrameCount / TvcListGetSampleCount of the same inputs when the conversion completes. */
typedef void (*TvcProgressFunc)(TvcHandle converter, int32_t status, int64_t framesDone, int64_t samplesDone);
/* A problem during conversion; TvcGetErrorStr gives its text. Store TVC_REPLY_* in *reply. */
typedef void (*TvcErrorFunc)(TvcHandle converter, int32_t errorCode, int32_t* reply);

/* Converter. A converter starts with the DVD preset for NTSC, 4:3, and no output file. */
TVC_API TvcHandle TvcCreate(void);
/* Frees the converter; fails with TVC_ERR_BUSY while it converts. Null is ignored. */
TVC_API void TvcFree(TvcHandle converter);

TVC_API int32_t TvcAssignVideoSource(TvcHandle converter, TvcSourceFunc callback);
TVC_API int32_t TvcAssignVideoFunc(TvcHandle converter, TvcVideoFunc callback);
TVC_API int32_t TvcAssignAudioSource(TvcHandle converter, TvcSourceFunc callback);
TVC_API int32_t TvcAssignAudioFunc(TvcHandle converter, TvcAudioFunc callback);
TVC_API int32_t TvcAssignProgress(TvcHandle converter, TvcProgressFunc callback);
TVC_API int32_t TvcAssignError(TvcHandle converter, TvcErrorFunc callback);

/* Output. Video and sound given the same name are multiplexed into that one file; the DVD preset needs
 * them to be the same. The file is written only by TvcConvert and removed again when it fails. */
TVC_API int32_t TvcVideoSetFileName(TvcHandle converter, const char* fileName);
TVC_API int32_t TvcAudioSetFileName(TvcHandle converter, const char* fileName);
/* family TVC_PRESET_DVD: NTSC (ntsc != 0) 720x480 at 30000/1001 or PAL 720x576 at 25 frames per second,
 * MPEG-2 video (closed GOPs of at most 18 / 15 frames, at most 9 Mbit/s), AC-3 48 kHz stereo sound. */
TVC_API int32_t TvcSetFormatPreset(TvcHandle converter, int32_t family, int32_t ntsc);
/* The DVD preset takes 48000 Hz, 1 or 2 channels, 16 bits. */
TVC_API int32_t TvcAudioSetFormat(TvcHandle converter, int32_t sampleRate, int32_t channels, int32_t bits);
/* Video bit rates of the DVD preset, bits per second: the average a conversion aims at (settable), and the
 * peak, which stays within what a DVD player reads whatever the average. AC-3 sound takes
 * TVC_DVD_AUDIO_RATE for stereo, half for mono. */
#define TVC_DVD_VIDEO_RATE_DEFAULT 6000000
#define TVC_DVD_VIDEO_RATE_MIN 1000000
#define TVC_DVD_VIDEO_PEAK_RATE 9000000
#define TVC_DVD_AUDIO_RATE 192000
/* The average video bit rate, TVC_DVD_VIDEO_RATE_MIN to TVC_DVD_VIDEO_PEAK_RATE (TVC_ERR_BAD_ARGUMENT
 * otherwise); a converter starts at TVC_DVD_VIDEO_RATE_DEFAULT and keeps the rate across
 * TvcSetFormatPreset. Pictures that need fewer bits (still slides) take fewer. */
TVC_API int32_t TvcVideoSetBitRate(TvcHandle converter, int32_t bitsPerSecond);
/* TVC_ASPECT_4_3 or TVC_ASPECT_16_9; the picture keeps its proportions inside it (black bars). */
TVC_API int32_t TvcVideoSetAspectRatio(TvcHandle converter, int32_t code);

/* Runs the whole conversion: video from the video sources in order, sound from the sound sources in
 * order (cut or padded with silence to the video's length). Returns 1 when the output is complete. */
TVC_API int32_t TvcConvert(TvcHandle converter);
/* Asks a running conversion to stop after the current frame (any thread; also from a callback). The
 * conversion then fails with TVC_ERR_ABORTED. */
TVC_API int32_t TvcAbort(TvcHandle converter);

/* Seconds spent by the running or last conversion. */
TVC_API double TvcGetElapsedTime(TvcHandle converter);
/* Estimated seconds left, from the share of totalFrames (or, with no frames, totalSamples) done;
 * -1 when unknown. */
TVC_API double TvcGetRemainingTime(TvcHandle converter, int64_t totalFrames, int64_t totalSamples);
/* Writes "h:mm:ss" (or "--:--:--" for a negative or unknown time) into a buffer of 16 characters. */
TVC_API int32_t TvcMakeTimeStr(double seconds, char* buffer16);

/* Input lists: file names with their kind, numbered from 0 in the order added. */
TVC_API TvcListHandle TvcListCreate(void);
TVC_API void TvcListFree(TvcListHandle list);
/* kind TVC_LIST_VIDEO or TVC_LIST_AUDIO; the two reserved arguments must be 0. */
TVC_API int32_t TvcListAdd(TvcListHandle list, const char* fileName, int32_t kind, int32_t reserved1,
                           int32_t reserved2);
/* Total video frames / sound samples (per channel, at each file's own rate) of the list's files; a file
 * that cannot be read counts 0. */
TVC_API int64_t TvcListGetFrameCount(TvcListHandle list);
TVC_API int64_t TvcListGetSampleCount(TvcListHandle list);
/* Copies entry `index`'s name with its terminating zero into buffer264 (264 bytes). Returns 0 when there
 * is no such entry (last error 0), or, with TVC_ERR_NAME_TOO_LONG, when the name does not fit (never a
 * cut name): a caller that takes any path sizes its buffer with TvcListGetNameLength and uses
 * TvcListCopyName. */
TVC_API int32_t TvcListGetName(TvcListHandle list, int32_t index, char* buffer264);
/* Bytes of entry `index`'s name without the terminating zero; -1 when there is no such entry. */
TVC_API int32_t TvcListGetNameLength(TvcListHandle list, int32_t index);
/* Copies entry `index`'s name with its terminating zero into `buffer` of `bufferSize` bytes. Returns 0
 * when there is no such entry (last error 0), or with TVC_ERR_NAME_TOO_LONG when it does not fit. */
TVC_API int32_t TvcListCopyName(TvcListHandle list, int32_t index, char* buffer, int32_t bufferSize);

/* Answers to a source callback. */
TVC_API int32_t TvcSourceSetFile(TvcSourceHandle source, const char* fileName);
/* Takes a copy of the bitmap (a TvcBitmapInfoHeader with what follows it) during the call. */
TVC_API int32_t TvcSourceSetDIB(TvcSourceHandle source, const void* bitmap);
/* Frames per second at which the source's pictures are shown: a still lasts 1/rate seconds (default 1);
 * a file's frames are re-timed to this rate (default: the file's own timing). */
TVC_API int32_t TvcSourceSetFrameRate(TvcSourceHandle source, double framesPerSecond);
TVC_API int32_t TvcSourceFinished(TvcSourceHandle source);

/* Draws the image scaled into the rectangle of the canvas, keeping its display proportions (the rest of
 * the rectangle black); parts outside the canvas are clipped. flags must be 0. */
TVC_API int32_t TvcImgShowInRect(TvcImageHandle image, const TvcCanvas* canvas, int32_t left, int32_t top,
                                 int32_t width, int32_t height, int32_t flags);

/* The calling thread's last error code and its text ("" when none). The text stays valid until the next
 * libtvc call on the thread. */
TVC_API int32_t TvcGetError(void);
TVC_API const char* TvcGetErrorStr(void);

#ifdef __cplusplus
}
#endif

#endif

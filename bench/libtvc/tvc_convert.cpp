// Converts one recording to DVD MPEG-2 with libtvc, as the program does, and prints the wall time.
// Usage: tvc_convert INPUT.avi OUTPUT.mpg NTSC|PAL 4:3|16:9
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tvc.h"

namespace {

// Set in main before TvcConvert runs and freed after it. The source callbacks read them from here,
// since they are passed only a source and an index.
TvcListHandle videoList = nullptr;
TvcListHandle audioList = nullptr;

// Answers a source request: if TvcListGetName finds a name at that index in the list, it becomes
// the source file; otherwise the source is told it is finished.
void Answer(TvcListHandle list, TvcSourceHandle source, int32_t index) {
    char name[264];
    if (TvcListGetName(list, index, name))
        TvcSourceSetFile(source, name);
    else
        TvcSourceFinished(source);
}
void VideoSource(TvcSourceHandle s, int32_t i) {
    Answer(videoList, s, i);
}
void AudioSource(TvcSourceHandle s, int32_t i) {
    Answer(audioList, s, i);
}
// Prints every error with the library's text and always replies continue, so the converter presses
// on. Success is judged only by TvcConvert's result.
void Error(TvcHandle, int32_t code, int32_t* reply) {
    std::fprintf(stderr, "error %d: %s\n", code, TvcGetErrorStr());
    *reply = TVC_REPLY_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT NTSC|PAL 4:3|16:9\n", argv[0]);
        return 2;
    }
    // Timing spans creation through freeing, so setup and teardown count in the printed seconds.
    const auto start = std::chrono::steady_clock::now();
    TvcHandle converter = TvcCreate();
    videoList = TvcListCreate();
    audioList = TvcListCreate();
    // The single input is listed twice, once as video and once as audio.
    TvcListAdd(videoList, argv[1], TVC_LIST_VIDEO, 0, 0);
    TvcListAdd(audioList, argv[1], TVC_LIST_AUDIO, 0, 0);
    TvcAssignVideoSource(converter, VideoSource);
    TvcAssignAudioSource(converter, AudioSource);
    TvcAssignError(converter, Error);
    TvcVideoSetFileName(converter, argv[2]);
    TvcAudioSetFileName(converter, argv[2]);
    // Only the exact text "NTSC" gives 1. Anything else, including "ntsc", gives 0.
    TvcSetFormatPreset(converter, TVC_PRESET_DVD, std::strcmp(argv[3], "NTSC") == 0 ? 1 : 0);
    // Only the exact text "16:9" selects widescreen; anything else falls back to 4:3.
    TvcVideoSetAspectRatio(converter, std::strcmp(argv[4], "16:9") == 0 ? TVC_ASPECT_16_9 : TVC_ASPECT_4_3);
    const int ok = TvcConvert(converter);
    TvcListFree(videoList);
    TvcListFree(audioList);
    TvcFree(converter);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", seconds);
    // Exits 1 for a failed conversion, 0 for success and 2 for bad usage.
    return ok ? 0 : 1;
}

// Captures $DISPLAY's whole screen for a while and reports the frames, the dropped slots and the
// processor time this process used (its compressing thread included).
// Usage: framecap_capture_bench <capture mode> <seconds> <frames/s> [FourCC]
// Without a FourCC the frames go to a video callback that ignores them; with one, to an AVI file in the
// temporary folder compressed with that codec and no callback, as a recording is made.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "framecap.h"

namespace {

void OnFrame(GrabFrameInfo*, int32_t) {}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]).size() == 4)) {
        std::fprintf(stderr, "usage: %s <capture mode> <seconds> <frames per second> [FourCC]\n", argv[0]);
        return 2;
    }
    const int mode = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    GrabCapture h = GrabCreateCaptureA(nullptr);
    GrabSetInput(h, GRAB_INPUT_SCREEN, 0, nullptr);
    std::string file;
    if (argc == 5) {
        const char* c = argv[4];
        file = "/tmp/framecap-bench-" + std::to_string(getpid()) + ".avi";
        GrabSetOutput(h, GRAB_OUTPUT_AVI);
        GrabSetAviVideoCodec(h, GRAB_FOURCC(c[0], c[1], c[2], c[3]));
        GrabSetAudioSource(h, 0);
        GrabSetFileNameA(h, file.c_str());
    } else {
        GrabSetOutput(h, GRAB_OUTPUT_NONE);
        GrabSetVideoCallback(h, OnFrame, 0, 0);
    }
    GrabSetCaptureMode(h, mode);
    GrabSetCaptureFrameRate(h, rate, 1, 1);
    GrabSetHideCaptureRectangle(h, 1);
    const double cpu0 = CpuSeconds();
    if (!GrabStartCapture(h)) {
        std::fprintf(stderr, "start failed: error %d\n", GrabGetLastError(h));
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    GrabStopCapture(h);
    while (GrabGetCaptureState(h) != GRAB_STATE_IDLE)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double cpu = CpuSeconds() - cpu0;
    std::printf("slots %d dropped %d cpu %.3f error %d\n", GrabGetFrameCount(h), GrabGetDroppedFrameCount(h),
                cpu, GrabGetLastError(h));
    GrabDestroyCapture(h);
    if (!file.empty())
        std::remove(file.c_str());
    return 0;
}

// Captures $DISPLAY's whole screen for a while and reports the frames, the dropped slots and the
// processor time this process used. Usage: framecap_capture_bench <capture mode> <seconds> <frames/s>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <capture mode> <seconds> <frames per second>\n", argv[0]);
        return 2;
    }
    const int mode = std::atoi(argv[1]);
    const int seconds = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    GrabCapture h = GrabCreateCaptureA(nullptr);
    GrabSetInput(h, GRAB_INPUT_SCREEN, 0, nullptr);
    GrabSetOutput(h, GRAB_OUTPUT_NONE);
    GrabSetVideoCallback(h, OnFrame, 0, 0);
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
    return 0;
}

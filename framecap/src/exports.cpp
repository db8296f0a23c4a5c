#include "framecap.h"
#include <new>

struct GrabCaptureObject {};

extern "C" GrabCapture GrabCreateCapture(void) { return new (std::nothrow) GrabCaptureObject; }
extern "C" int32_t GrabDestroyCapture(GrabCapture capture) {
    delete capture;
    return 1;
}

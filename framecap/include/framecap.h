/* framecap: screen, cursor and sound capture into AVI files. Flat C interface. */
#ifndef FRAMECAP_H
#define FRAMECAP_H

#include <stdint.h>

#if defined(FRAMECAP_BUILD)
#define FRAMECAP_API __attribute__((visibility("default")))
#else
#define FRAMECAP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GrabCaptureObject* GrabCapture;

FRAMECAP_API GrabCapture GrabCreateCapture(void);
FRAMECAP_API int32_t GrabDestroyCapture(GrabCapture capture);

#ifdef __cplusplus
}
#endif

#endif

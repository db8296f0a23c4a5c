/*
 * Creates and frees the C interface's converter handle; an allocation failure yields null.
 */
#include "tvc.h"

#include <new>

struct TvcConverter {};

extern "C" TvcHandle TvcCreate(void) { return new (std::nothrow) TvcConverter; }
extern "C" void TvcFree(TvcHandle handle) { delete handle; }

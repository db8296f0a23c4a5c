/* libtvc: conversion of recordings and still pictures to DVD-Video MPEG-2. Flat C interface. */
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

TVC_API TvcHandle TvcCreate(void);
TVC_API void TvcFree(TvcHandle handle);

#ifdef __cplusplus
}
#endif

#endif

// Placeholder bodies: every export fails cleanly until the capture object lands.
#include "framecap.h"

extern "C" {
GrabCapture GrabCreateCaptureA(const char*) { return nullptr; }
GrabCapture GrabCreateCaptureW(const char16_t*) { return nullptr; }
GRAB_BOOL GrabDestroyCapture(GrabCapture) { return 0; }
GRAB_BOOL GrabStartCapture(GrabCapture) { return 0; }
GRAB_BOOL GrabStopCapture(GrabCapture) { return 0; }
GRAB_BOOL GrabPauseCapture(GrabCapture) { return 0; }
GRAB_BOOL GrabResumeCapture(GrabCapture) { return 0; }
GRAB_BOOL GrabAbortCapture(GrabCapture) { return 0; }
GRAB_BOOL GrabCaptureEvent(GrabCapture) { return 0; }
GRAB_BOOL GrabAppAudio(GrabCapture, int32_t, uint32_t, const void*) { return 0; }
GRAB_BOOL GrabPaletteChanged(GrabCapture) { return 0; }
int32_t GrabGetCaptureState(GrabCapture) { return GRAB_STATE_IDLE; }
int32_t GrabGetFrameCount(GrabCapture) { return -1; }
int32_t GrabGetDroppedFrameCount(GrabCapture) { return -1; }
int32_t GrabGetMediaLength(GrabCapture) { return -1; }
float GrabGetEffectiveFrameRate(GrabCapture) { return -1.0f; }
int32_t GrabGetLastError(GrabCapture) { return GRAB_ERR_PARAMETER; }
int32_t GrabGetAudioDevices(GrabCapture) { return -1; }
GRAB_BOOL GrabSetInput(GrabCapture, int32_t, GrabWindow, const GrabRect*) { return 0; }
GRAB_BOOL GrabGetInput(GrabCapture, int32_t*, GrabWindow*, GrabRect*) { return 0; }
GRAB_BOOL GrabSetOutput(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetOutput(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetCaptureFrameRate(GrabCapture, int32_t, int32_t, int32_t) { return 0; }
GRAB_BOOL GrabGetCaptureFrameRate(GrabCapture, int32_t*, int32_t*, int32_t*) { return 0; }
GRAB_BOOL GrabSetRecordCursor(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetRecordCursor(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAudioSource(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetAudioSource(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAudioCaptureDevice(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetAudioCaptureDevice(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetOptimalCaptureFrameRate(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetOptimalCaptureFrameRate(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetHideCaptureRectangle(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetHideCaptureRectangle(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetRoundFrameSize(GrabCapture, uint32_t) { return 0; }
GRAB_BOOL GrabGetRoundFrameSize(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetBoostPriority(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetBoostPriority(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetCaptureMode(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetCaptureMode(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetCaptureAppAudioFormat(GrabCapture, const GrabWaveFormatEx*) { return 0; }
GRAB_BOOL GrabGetCaptureAppAudioFormat(GrabCapture, GrabWaveFormatEx*) { return 0; }
GRAB_BOOL GrabSetMuteAudio(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetMuteAudio(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetStateChangeCallback(GrabCapture, GrabStateCallback, int32_t) { return 0; }
GRAB_BOOL GrabGetStateChangeCallback(GrabCapture, GrabStateCallback*, int32_t*) { return 0; }
GRAB_BOOL GrabSetErrorCallback(GrabCapture, GrabErrorCallback, int32_t) { return 0; }
GRAB_BOOL GrabGetErrorCallback(GrabCapture, GrabErrorCallback*, int32_t*) { return 0; }
GRAB_BOOL GrabSetVideoCallback(GrabCapture, GrabVideoCallback, int32_t, int32_t) { return 0; }
GRAB_BOOL GrabGetVideoCallback(GrabCapture, GrabVideoCallback*, int32_t*, int32_t*) { return 0; }
GRAB_BOOL GrabSetFileSaveDialog(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetFileSaveDialog(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetFileSaveDialogOwnerWindow(GrabCapture, GrabWindow) { return 0; }
GRAB_BOOL GrabGetFileSaveDialogOwnerWindow(GrabCapture, GrabWindow*) { return 0; }
GRAB_BOOL GrabSetFileNameA(GrabCapture, const char*) { return 0; }
GRAB_BOOL GrabSetFileNameW(GrabCapture, const char16_t*) { return 0; }
GRAB_BOOL GrabGetFileNameA(GrabCapture, char*) { return 0; }
GRAB_BOOL GrabGetFileNameW(GrabCapture, char16_t*) { return 0; }
GRAB_BOOL GrabSetTempFolderA(GrabCapture, const char*, const char*) { return 0; }
GRAB_BOOL GrabSetTempFolderW(GrabCapture, const char16_t*, const char16_t*) { return 0; }
GRAB_BOOL GrabGetTempFolderA(GrabCapture, char*, char*) { return 0; }
GRAB_BOOL GrabGetTempFolderW(GrabCapture, char16_t*, char16_t*) { return 0; }
GRAB_BOOL GrabSetAviDataRate(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetAviDataRate(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAviQuality(GrabCapture, uint32_t) { return 0; }
GRAB_BOOL GrabGetAviQuality(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAviKeyframeRate(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetAviKeyframeRate(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAviVideoCodec(GrabCapture, uint32_t) { return 0; }
GRAB_BOOL GrabGetAviVideoCodec(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAviAudioFormat(GrabCapture, const GrabWaveFormatEx*) { return 0; }
GRAB_BOOL GrabGetAviAudioFormat(GrabCapture, GrabWaveFormatEx*, uint32_t*) { return 0; }
GRAB_BOOL GrabSetAviInterleave(GrabCapture, int32_t, int32_t) { return 0; }
GRAB_BOOL GrabGetAviInterleave(GrabCapture, int32_t*, int32_t*) { return 0; }
GRAB_BOOL GrabSetAviCustomPlaybackFrameRate(GrabCapture, int32_t) { return 0; }
GRAB_BOOL GrabGetAviCustomPlaybackFrameRate(GrabCapture, int32_t*) { return 0; }
GRAB_BOOL GrabSetAviPlaybackFrameRate(GrabCapture, int32_t, int32_t, int32_t) { return 0; }
GRAB_BOOL GrabGetAviPlaybackFrameRate(GrabCapture, int32_t*, int32_t*, int32_t*) { return 0; }
GRAB_BOOL GrabAviVideoPropertiesDialog(GrabCapture, GrabWindow) { return 0; }
GRAB_BOOL GrabAviAudioPropertiesDialog(GrabCapture, GrabWindow) { return 0; }
GRAB_BOOL GrabResetProperties(GrabCapture, int32_t) { return 0; }
}

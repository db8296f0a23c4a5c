#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framecap.h"
#include "show_window.h"

namespace slidora {

// Packs four characters into a FourCC, the first in the low byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// One capture object of the capture library, set up for recording the whole screen of a named X display
// (or one area of it) at 30 frames a second with MS Video 1 and no pointer; each segment's sound comes from
// the input device it is started with, or there is none. The destructor stops a running capture, waits
// (bounded) until the library is idle and destroys the object.
class SegmentCapture {
  public:
    // Throws std::runtime_error when the object cannot be created or configured.
    // region: the area recorded (a monitor of the display); none records the whole screen.
    explicit SegmentCapture(const std::string& display, std::optional<ScreenRect> region = std::nullopt);
    ~SegmentCapture();
    SegmentCapture(const SegmentCapture&) = delete;
    SegmentCapture& operator=(const SegmentCapture&) = delete;

    // Sets the output file and starts recording it. Returns false (with the library's error code in
    // lastError()) when the library refuses; the caller goes on, as a failed segment only lacks its file.
    // soundDevice: the library's input device index (-1 the default input), or none for no sound.
    bool start(const std::string& aviPath, std::optional<int> soundDevice);
    // Requests the stop; the library completes the file on its own threads.
    void stop();
    // True when no capture runs (the last file is complete).
    bool idle() const;
    // Waits until idle; false on time-out. Blocks the calling thread.
    bool waitIdle(int timeoutMs);
    int lastError() const { return lastError_; }
    // What the last capture ended with on the library's own threads (0: its file is complete).
    int captureError() const { return GrabGetLastError(handle_); }
    // The library's count of sound input devices (0 also without a sound server).
    int audioDevices() const;
    // Frame slots of the running segment so far, and how many of them repeat a frame for lack of a new one.
    int frameCount() const { return GrabGetFrameCount(handle_); }
    int droppedFrameCount() const { return GrabGetDroppedFrameCount(handle_); }

  private:
    bool SetInput();

    GrabCapture handle_ = nullptr;
    std::optional<ScreenRect> region_;
    int lastError_ = 0;
};

// The message that ends the recording when the capture could not write a segment's file (its start refused
// or its run ended with a file error): the file and the reason, which the system gives for the segment's
// folder or the capture's temporary folder, else the library's code. Empty for any other outcome.
std::string SegmentWriteFailure(const std::string& aviPath, int captureError);

}  // namespace slidora

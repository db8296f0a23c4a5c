#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "burn_library.h"

namespace slidora {

// Capability code for buffer-underrun protection.
constexpr int kCapabilityBufferProtection = 57;

// What MediaInfo reports of the loaded medium.
struct MediaState {
    bool MediaPresent = false;
    bool MediaWritable = false;
};

// A drive opened for one write. finish() is called once, with whether the write (and its check)
// succeeded; it returns false and fills error when the result cannot be kept.
class WriteTarget {
  public:
    virtual ~WriteTarget() = default;
    // The libburn drive that carries the write; null when the image goes straight into file().
    virtual burn::burn_drive* drive() = 0;
    // The open file an image is written into without libburn; -1 for a drive.
    virtual int file() const { return -1; }
    // Bytes of track buffer the drive needs to stay fed at its rated speed; 0 for none.
    virtual size_t bufferBytes() const = 0;
    virtual bool finish(bool success, std::string& error) = 0;
};

// One writer of the engine: a libburn drive or the ISO image file writer. Called on one thread.
class BurnDevice {
  public:
    virtual ~BurnDevice() = default;
    virtual bool IsCompatibleWriter() const = 0;
    virtual std::string DeviceName() const = 0;
    virtual bool SupportsCapability(int capability) const = 0;
    // Refreshes what is known of the loaded medium (0: enough for the speeds; -1: everything).
    virtual void QueryMedia(int what) = 0;
    virtual int WriteSpeedCount() const = 0;
    virtual int WriteSpeedAt(int position) const = 0;      // in kB/s (1000 bytes)
    virtual double WriteSpeedFactor(int speed) const = 0;  // multiple of the medium's base rate
    virtual MediaState MediaInfo() const = 0;
    virtual int64_t FreeBlocks(int session) const = 0;  // 2048-byte blocks
    // The image file writer asks for a file name first; other devices return false.
    virtual bool IsImageFile() const { return false; }
    // Opens the device for writing; null with error filled (errno in errorCode) when it cannot.
    virtual std::unique_ptr<WriteTarget> OpenForWrite(std::string& error, int& errorCode) = 0;
};

}  // namespace slidora

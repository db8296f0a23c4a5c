#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "burn_device.h"

namespace slidora {

// The always-present writer "ISO image file": writes the disc image to a file through a libburn stdio
// drive, or straight into the file when libburn could not start. The image is written under a temporary name
// beside the chosen file and renamed only when the write succeeded, so a cancelled or failed write leaves
// nothing under the chosen name.
class ImageFileDevice : public BurnDevice {
  public:
    // Free bytes in a folder; statvfs by default, replaceable for tests.
    using FreeSpaceProbe = std::function<int64_t(const std::string& folder)>;

    ImageFileDevice();
    void SetTargetFile(const std::string& path) { target_ = path; }
    const std::string& TargetFile() const { return target_; }
    void SetFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }

    bool IsCompatibleWriter() const override { return true; }
    std::string DeviceName() const override { return "ISO image file"; }
    bool SupportsCapability(int) const override { return false; }
    void QueryMedia(int) override {}
    // A file has no rated speed: the list shows "MAX".
    int WriteSpeedCount() const override { return 0; }
    int WriteSpeedAt(int) const override { return 0; }
    double WriteSpeedFactor(int) const override { return 0; }
    MediaState MediaInfo() const override;
    int64_t FreeBlocks(int session) const override;
    bool IsImageFile() const override { return true; }
    std::unique_ptr<WriteTarget> OpenForWrite(std::string& error, int& errorCode) override;

  private:
    std::string folder() const;

    BurnLibrary library_;
    std::string target_;
    FreeSpaceProbe freeSpace_;
};

}  // namespace slidora

#pragma once

#include <string>
#include <vector>

#include "burn_device.h"

namespace slidora {

// A real writer found by libburn's scan. The drive stays grabbed from the first media query until the
// device is destroyed (the engine releases its devices before libburn's drive list).
class DriveDevice : public BurnDevice {
  public:
    explicit DriveDevice(burn::burn_drive_info* info);
    ~DriveDevice() override;
    DriveDevice(const DriveDevice&) = delete;
    DriveDevice& operator=(const DriveDevice&) = delete;

    bool IsCompatibleWriter() const override;
    std::string DeviceName() const override;
    bool SupportsCapability(int capability) const override;
    void QueryMedia(int what) override;
    int WriteSpeedCount() const override { return static_cast<int>(speeds_.size()); }
    int WriteSpeedAt(int position) const override;
    double WriteSpeedFactor(int speed) const override;
    MediaState MediaInfo() const override;
    int64_t FreeBlocks(int session) const override;
    std::unique_ptr<WriteTarget> OpenForWrite(std::string& error, int& errorCode) override;

  private:
    bool grab();

    burn::burn_drive_info* info_;
    bool grabbed_ = false;
    int profile_ = 0;          // profile of the loaded medium, 0 for none
    std::vector<int> speeds_;  // kB/s, fastest first
};

}  // namespace slidora

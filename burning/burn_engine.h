#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "burn_device.h"
#include "burn_library.h"
#include "disc_image.h"

namespace slidora {

struct BurnEngineOptions {
    bool scanDrives = true;   // libburn's drives
    bool imageWriter = true;  // the "ISO image file" writer, listed after the drives
    // Device nodes that should be writers; any libburn does not report is opened here to learn why.
    std::vector<std::string> driveNodes = {"/dev/sr*"};
    // More writers, listed after the drives and before the image writer (other kinds, and tests).
    std::function<std::vector<std::unique_ptr<BurnDevice>>()> moreDevices = nullptr;
};

// The burn engine: its writers and the one data image. Used from one thread (the GUI thread); the data
// image's write runs on its own worker.
class BurnEngine {
  public:
    explicit BurnEngine(BurnEngineOptions options = {});
    ~BurnEngine();
    BurnEngine(const BurnEngine&) = delete;
    BurnEngine& operator=(const BurnEngine&) = delete;

    // Finds the writers; false when libburn could not start, so no drive is usable (the writers that
    // need no libburn, such as the image file writer, are still listed).
    bool InitializeDevices(int flags);
    int DeviceCount() const { return static_cast<int>(devices_.size()); }
    BurnDevice& DeviceAt(int index) { return *devices_.at(static_cast<size_t>(index)); }
    DiscImage& DataImage() { return image_; }
    // Why drives that exist could not be used ("/dev/sr0: Permission denied"), from the last scan.
    const std::vector<std::string>& ScanProblems() const { return problems_; }

  private:
    void probeNodes(const std::vector<std::string>& reported);

    BurnEngineOptions options_;
    BurnLibrary library_;
    // libburn's drive list; a member before devices_, so it is freed after them.
    struct ScannedDrives {
        burn::burn_drive_info* infos = nullptr;
        unsigned count = 0;
        void reset();
        ~ScannedDrives() { reset(); }
    } scanned_;
    std::vector<std::unique_ptr<BurnDevice>> devices_;
    std::vector<std::string> problems_;
    DiscImage image_;  // last: destroyed first, ending any write before the devices go
};

}  // namespace slidora

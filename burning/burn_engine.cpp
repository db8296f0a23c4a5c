#include "burn_engine.h"

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drive_device.h"
#include "image_file_device.h"

namespace slidora {

BurnEngine::BurnEngine(BurnEngineOptions options) : options_(std::move(options)) {}

// Members go in reverse order: the image (ending its write) before the devices, they before the list.
BurnEngine::~BurnEngine() {
    image_.AbortWrite();
}

void BurnEngine::ScannedDrives::reset() {
    if (infos)
        burn::burn_drive_info_free(infos);
    infos = nullptr;
    count = 0;
}

bool BurnEngine::InitializeDevices(int) {
    if (image_.IsWriting())
        return false;
    devices_.clear();
    problems_.clear();
    scanned_.reset();
    std::vector<std::string> reported;
    if (options_.scanDrives && library_.started()) {
        TakeBurnMessages("NEVER");
        int r = 0;
        // The scan is synchronous in current libburn; the loop only honours its contract, bounded.
        for (int tries = 0; tries < 300 && (r = burn::burn_drive_scan(&scanned_.infos, &scanned_.count)) == 0;
             ++tries)
            usleep(100000);
        if (r <= 0) {
            scanned_.infos = nullptr;
            scanned_.count = 0;
        }
        for (unsigned i = 0; i < scanned_.count; ++i) {
            char address[BURN_DRIVE_ADR_LEN] = "";
            burn::burn_drive_d_get_adr(scanned_.infos[i].drive, address);
            reported.emplace_back(address);
            devices_.push_back(std::make_unique<DriveDevice>(&scanned_.infos[i]));
        }
        for (const auto& m : TakeBurnMessages("SORRY"))
            problems_.push_back(m.text + (m.osErrno ? std::string(": ") + std::strerror(m.osErrno) : ""));
        probeNodes(reported);
    }
    if (options_.moreDevices)
        for (auto& d : options_.moreDevices())
            devices_.push_back(std::move(d));
    if (options_.imageWriter)
        devices_.push_back(std::make_unique<ImageFileDevice>());
    // Without libburn no drive can be used; the image file writer still works.
    return library_.started();
}

void BurnEngine::probeNodes(const std::vector<std::string>& reported) {
    for (const auto& pattern : options_.driveNodes) {
        glob_t g{};
        if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
            for (size_t i = 0; i < g.gl_pathc; ++i) {
                std::string node = g.gl_pathv[i];
                char resolved[BURN_DRIVE_ADR_LEN] = "";
                if (burn::burn_drive_convert_fs_adr(node.data(), resolved) > 0 &&
                    std::find(reported.begin(), reported.end(), resolved) != reported.end())
                    continue;
                if (std::find(reported.begin(), reported.end(), node) != reported.end())
                    continue;
                // libburn opens writers read-write; the same open tells the user what stands in the way.
                int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    close(fd);
                    problems_.push_back(node + ": not usable as a disc writer");
                } else {
                    problems_.push_back(node + ": " + std::strerror(errno));
                }
            }
        }
        globfree(&g);
    }
}

}  // namespace slidora

/*
 * Wraps one drive from libburn's scan as a BurnDevice. It grabs the drive lazily on the first
 * media query or write, answers capability, speed and media questions through libburn calls, and
 * hands writes a DriveTarget that only points at the grabbed drive. QueryMedia refreshes the
 * profile and speed list that WriteSpeedFactor, MediaInfo and OpenForWrite's buffer size read
 * later, so until it has run on a grabbed drive they see no speeds and profile 0. The drive is
 * released only in the destructor.
 */
#include "drive_device.h"

#include <algorithm>
#include <cstdlib>

namespace slidora {
namespace {

// Base rates in kB/s of the "1x" of each medium family.
constexpr double kCdRate = 176.4;
constexpr double kDvdRate = 1385.0;
constexpr double kBdRate = 4495.5;

// A match anywhere in the drive's full profile list marks it as compatible even when the info
// flags do not.
bool IsDvdWriteProfile(int p) {
    return p == 0x11 || p == 0x12 || p == 0x13 || p == 0x14 || p == 0x15 || p == 0x1a || p == 0x1b ||
           p == 0x2b;
}

// The drive stays ours while the write runs; the device releases it, not the target.
class DriveTarget : public WriteTarget {
  public:
    DriveTarget(burn::burn_drive* d, size_t buffer) : drive_(d), buffer_(buffer) {}
    burn::burn_drive* drive() override { return drive_; }
    size_t bufferBytes() const override { return buffer_; }
    // Success is ignored: a drive has nothing to rename or delete, only its media state to
    // re-read.
    bool finish(bool, std::string&) override {
        burn::burn_drive_re_assess(drive_, 0);  // learn the new media state for the next write
        return true;
    }

  private:
    burn::burn_drive* drive_;
    size_t buffer_;
};

}  // namespace

DriveDevice::DriveDevice(burn::burn_drive_info* info) : info_(info) {}

DriveDevice::~DriveDevice() {
    // Only a drive this object grabbed is released.
    if (grabbed_)
        burn::burn_drive_release(info_->drive, 0);
}

bool DriveDevice::grab() {
    if (!grabbed_)
        grabbed_ = burn::burn_drive_grab(info_->drive, 1) == 1;
    return grabbed_;
}

bool DriveDevice::IsCompatibleWriter() const {
    if (info_->write_dvdr || info_->write_dvdram)
        return true;
    int count = 0;
    int profiles[64];
    char current[64];
    // count comes from libburn; the loop also stops at the 64 entries the array holds.
    burn::burn_drive_get_all_profiles(info_->drive, &count, profiles, current);
    for (int i = 0; i < count && i < 64; ++i)
        if (IsDvdWriteProfile(profiles[i]))
            return true;
    return false;
}

std::string DriveDevice::DeviceName() const {
    auto trim = [](std::string s) {
        // Only trailing padding is removed; for an all-space field find_last_not_of gives npos,
        // npos + 1 wraps to 0, and the field becomes empty.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    char address[BURN_DRIVE_ADR_LEN] = "";
    burn::burn_drive_d_get_adr(info_->drive, address);
    return trim(info_->vendor) + " " + trim(info_->product) + " (" + address + ")";
}

bool DriveDevice::SupportsCapability(int capability) const {
    // Only buffer protection is ever reported, and only when a feature's first data byte has bit
    // 0x40 set.
    if (capability != kCapabilityBufferProtection)
        return false;
    // The BUF bit of the DVD-R write feature, else of the CD track-at-once feature.
    for (unsigned feature : {0x2fu, 0x2du}) {
        unsigned char flags = 0, length = 0;
        unsigned char* data = nullptr;
        int r = burn::burn_drive_get_feature(info_->drive, feature, &flags, &length, &data, nullptr);
        bool buf = r > 0 && data && length > 0 && (data[0] & 0x40);
        // The feature data is freed on every path, including when it is null or was not used.
        std::free(data);
        if (buf)
            return true;
    }
    return false;
}

void DriveDevice::QueryMedia(int) {
    // Cleared first, so a failed grab or profile query leaves no speeds or profile from an earlier
    // medium.
    speeds_.clear();
    profile_ = 0;
    if (!grab())
        return;
    burn::burn_drive_re_assess(info_->drive, 0);
    char name[80];
    if (burn::burn_disc_get_profile(info_->drive, &profile_, name) != 1)
        profile_ = 0;
    burn::burn_speed_descriptor* list = nullptr;
    if (burn::burn_drive_get_speedlist(info_->drive, &list) == 1) {
        // Duplicate speeds in libburn's list are dropped, and speeds of zero or less skipped.
        for (auto* s = list; s; s = s->next)
            if (s->write_speed > 0 &&
                std::find(speeds_.begin(), speeds_.end(), s->write_speed) == speeds_.end())
                speeds_.push_back(s->write_speed);
        burn::burn_drive_free_speedlist(&list);
    }
    // Reverse iterators sort descending, so speeds_.front() is the fastest, which OpenForWrite
    // relies on.
    std::sort(speeds_.rbegin(), speeds_.rend());
}

int DriveDevice::WriteSpeedAt(int position) const {
    // A position out of range gives 0.
    return position >= 0 && position < WriteSpeedCount() ? speeds_[static_cast<size_t>(position)] : 0;
}

double DriveDevice::WriteSpeedFactor(int speed) const {
    double base = kDvdRate;
    if (profile_ >= 0x08 && profile_ <= 0x0a)
        base = kCdRate;
    if (profile_ >= 0x40 && profile_ <= 0x43)
        base = kBdRate;
    // One decimal, as drives rate themselves (2.4x, 8x).
    return static_cast<int>(speed / base * 10 + 0.5) / 10.0;
}

MediaState DriveDevice::MediaInfo() const {
    MediaState m;
    if (!grabbed_)
        return m;
    auto status = burn::burn_disc_get_status(info_->drive);
    m.MediaPresent = status != burn::BURN_DISC_EMPTY && status != burn::BURN_DISC_UNREADY &&
                     status != burn::BURN_DISC_UNSUITABLE;
    // A full disc still counts as writable when libburn calls it erasable and its profile is one
    // of these three.
    m.MediaWritable = status == burn::BURN_DISC_BLANK || status == burn::BURN_DISC_APPENDABLE ||
                      (status == burn::BURN_DISC_FULL && burn::burn_disc_erasable(info_->drive) &&
                       (profile_ == 0x13 || profile_ == 0x1a || profile_ == 0x12));
    return m;
}

int64_t DriveDevice::FreeBlocks(int) const {
    if (!grabbed_)
        return 0;
    // Example: 4,700,000,000 available bytes give 2,294,921 blocks of 2048 bytes, rounded down.
    return static_cast<int64_t>(burn::burn_disc_available_space(info_->drive, nullptr) / 2048);
}

std::unique_ptr<WriteTarget> DriveDevice::OpenForWrite(std::string& error, int& errorCode) {
    errorCode = 0;
    if (!grab()) {
        error = "The drive cannot be opened.";
        // libburn's SORRY messages are appended to say why the grab failed.
        for (auto& m : TakeBurnMessages("SORRY"))
            error += " " + m.text;
        return nullptr;
    }
    // Buffer four seconds of the fastest rated speed (at least libburn's usual 4 MiB): enough to ride
    // out a slow moment of the image maker without an underrun.
    size_t rate = speeds_.empty() ? 0 : static_cast<size_t>(speeds_.front()) * 1000;
    size_t buffer = std::clamp<size_t>(rate * 4, 4u << 20, 256u << 20);
    return std::make_unique<DriveTarget>(info_->drive, buffer);
}

}  // namespace slidora

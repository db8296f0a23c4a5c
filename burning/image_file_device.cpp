#include "image_file_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace slidora {
namespace {

namespace fs = std::filesystem;

// The temporary file under the chosen file's name, written through a libburn stdio drive or, without
// libburn, straight into the open file.
class ImageFileTarget : public WriteTarget {
  public:
    ImageFileTarget(GrabbedDrive drive, int fd, std::string tempPath, std::string finalPath)
        : drive_(std::move(drive)), fd_(fd), temp_(std::move(tempPath)), final_(std::move(finalPath)) {}
    ~ImageFileTarget() override {
        if (!finished_) {
            release();
            unlink(temp_.c_str());
        }
    }

    burn::burn_drive* drive() override { return drive_.drive(); }
    int file() const override { return fd_; }
    size_t bufferBytes() const override { return 0; }

    bool finish(bool success, std::string& error) override {
        finished_ = true;
        // libburn synced its file at the end of the write; our own is synced here, before the rename.
        if (success && fd_ >= 0 && fsync(fd_) != 0) {
            error = std::strerror(errno);
            release();
            unlink(temp_.c_str());
            return false;
        }
        release();
        if (!success) {
            unlink(temp_.c_str());
            return true;
        }
        // The image replaces the chosen file only now, whole. A simulated write leaves an empty file: not
        // kept either (the caller passes success false for it).
        if (rename(temp_.c_str(), final_.c_str()) != 0) {
            error = std::strerror(errno);
            unlink(temp_.c_str());
            return false;
        }
        return true;
    }

  private:
    void release() {
        drive_.reset();
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    GrabbedDrive drive_;
    int fd_;
    std::string temp_;
    std::string final_;
    bool finished_ = false;
};

}  // namespace

ImageFileDevice::ImageFileDevice() {
    freeSpace_ = [](const std::string& folder) -> int64_t {
        struct statvfs st {};
        if (statvfs(folder.c_str(), &st) != 0)
            return 0;
        return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    };
}

std::string ImageFileDevice::folder() const {
    fs::path p = fs::absolute(fs::path(target_));
    return p.parent_path().string();
}

MediaState ImageFileDevice::MediaInfo() const {
    MediaState m;
    if (target_.empty())
        return m;
    struct stat st {};
    std::string dir = folder();
    m.MediaPresent = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    m.MediaWritable = m.MediaPresent && access(dir.c_str(), W_OK | X_OK) == 0;
    return m;
}

int64_t ImageFileDevice::FreeBlocks(int) const {
    if (target_.empty())
        return 0;
    return freeSpace_(folder()) / 2048;
}

std::unique_ptr<WriteTarget> ImageFileDevice::OpenForWrite(std::string& error, int& errorCode) {
    errorCode = 0;
    if (target_.empty()) {
        error = "No image file was chosen.";
        return nullptr;
    }
    fs::path final = fs::absolute(fs::path(target_));
    struct stat st {};
    if (stat(final.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "Not a regular file";
        errorCode = EISDIR;
        return nullptr;
    }
    // Created exclusively, so the temporary name can never be someone else's file or link.
    std::string pattern = (final.parent_path() / ("." + final.filename().string() + ".part-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno;
        error = std::strerror(errno);
        return nullptr;
    }
    fchmod(fd, 0644);  // mkstemp makes it private; a disc image is not
    std::string temp(name.data());
    if (!library_.started())
        return std::make_unique<ImageFileTarget>(GrabbedDrive(), fd, temp, final.string());
    close(fd);
    std::string address = "stdio:" + temp;
    burn::burn_drive_info* infos = nullptr;
    if (burn::burn_drive_scan_and_grab(&infos, address.data(), 0) != 1) {
        unlink(temp.c_str());
        error = "The image file cannot be opened for writing.";
        for (auto& m : TakeBurnMessages("SORRY"))
            error += " " + m.text;
        return nullptr;
    }
    return std::make_unique<ImageFileTarget>(GrabbedDrive(infos), -1, temp, final.string());
}

}  // namespace slidora

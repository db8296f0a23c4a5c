/*
 * Estimates the bytes a show needs and checks, before any recording, that the work folder and the
 * disc image's folder can be written and have that much room. Both estimates start from the
 * segment lengths in milliseconds. The work tree takes the recording plus two DVD copies per
 * second, the image takes one DVD copy, and each adds fixed bytes for menus. Free space comes from
 * a probe passed in, so the checks can run with fixed figures. Each check returns "" to go on, or
 * else a translated message.
 */
#include "room_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "translations.h"

namespace slidora {
namespace {

// A lossless screen recording of slides, with its sound, per second: generous for busy slides.
constexpr std::uint64_t kRecordedBytesPerSecond = 1'000'000;
// DVD video at the highest average rate a job chooses (9 Mbit/s) with AC-3 sound and pack overhead;
// the work tree holds it twice: the converted segment and the authored title.
constexpr std::uint64_t kDvdBytesPerSecond = 1'200'000;
// Menu videos, menu pictures, thumbnails, scripts and the IFO files.
constexpr std::uint64_t kFixedBytes = 16'000'000;

// Rounds up to whole megabytes: 1,000,001 bytes gives (1,000,001 + 999,999) / 1,000,000 = 2. The
// free figure in the messages is rounded down instead, so the text never understates the need or
// overstates the room.
QString Megabytes(std::uint64_t bytes) {
    return QString::number((bytes + 999'999) / 1'000'000);
}

std::uint64_t ShowMilliseconds(const std::vector<int>& segmentMilliseconds) {
    std::uint64_t milliseconds = 0;
    for (int length : segmentMilliseconds)
        milliseconds += static_cast<std::uint64_t>(length > 0 ? length : 0);
    return milliseconds;
}

std::string ImageFolder(const std::string& imageFile) {
    const std::string folder = std::filesystem::path(imageFile).parent_path().string();
    // A bare file name such as "show.iso" has an empty parent, so the current directory is the
    // folder that gets checked.
    return folder.empty() ? "." : folder;
}

}  // namespace

std::vector<int> SegmentMilliseconds(const std::vector<double>& segmentSeconds) {
    std::vector<int> milliseconds;
    milliseconds.reserve(segmentSeconds.size());
    for (double seconds : segmentSeconds)
        milliseconds.push_back(static_cast<int>(seconds * 1000));
    return milliseconds;
}

std::uint64_t EstimateWorkBytes(const std::vector<int>& segmentMilliseconds) {
    // For a 60 s show: 60,000 ms × (1,000,000 + 2 × 1,200,000) / 1000 = 204,000,000 bytes, plus
    // 16,000,000 fixed bytes, gives 220,000,000 bytes.
    return kFixedBytes +
           ShowMilliseconds(segmentMilliseconds) * (kRecordedBytesPerSecond + 2 * kDvdBytesPerSecond) / 1000;
}

std::uint64_t EstimateImageBytes(const std::vector<int>& segmentMilliseconds) {
    // For the same 60 s show: 60,000 × 1,200,000 / 1000 = 72,000,000 bytes, plus 16,000,000, gives
    // 88,000,000 bytes.
    return kFixedBytes + ShowMilliseconds(segmentMilliseconds) * kDvdBytesPerSecond / 1000;
}

std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0)
        return 0;
    // f_bavail counts only the blocks open to unprivileged writers, in units of f_frsize.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string WorkFolderRefusal(const std::string& workRoot, const std::vector<int>& segmentMilliseconds,
                              const FreeSpaceProbe& freeBytes) {
    // The folder must be both writable and enterable (W_OK | X_OK) before its room is worth
    // measuring.
    if (::access(workRoot.c_str(), W_OK | X_OK) != 0) {
        return Tr("The work folder %1 cannot be written: %2.")
            .arg(QString::fromStdString(workRoot), QString::fromUtf8(std::strerror(errno)))
            .toStdString();
    }
    const std::uint64_t needed = EstimateWorkBytes(segmentMilliseconds);
    const std::uint64_t available = freeBytes(workRoot);
    if (available >= needed)
        return "";
    return Tr("Not enough room in %1: the job needs about %2 MB, %3 MB are free.")
        .arg(QString::fromStdString(workRoot), Megabytes(needed), QString::number(available / 1'000'000))
        .toStdString();
}

std::string ImageFolderRefusal(const std::string& imageFile) {
    const std::string folder = ImageFolder(imageFile);
    struct stat st {};
    int cause = 0;
    // The causes are tested in order: a stat failure, then not a folder (reported as ENOTDIR),
    // then no write or enter permission. Only the first cause found is reported.
    if (::stat(folder.c_str(), &st) != 0)
        cause = errno;
    else if (!S_ISDIR(st.st_mode))
        cause = ENOTDIR;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        cause = errno;
    if (cause == 0)
        return "";
    return Tr("The folder %1 of the disc image cannot be written: %2.")
        .arg(QString::fromStdString(folder), QString::fromUtf8(std::strerror(cause)))
        .toStdString();
}

std::string ImageRoomRefusal(const std::string& imageFile, const std::string& workRoot,
                             const std::vector<int>& segmentMilliseconds, const FreeSpaceProbe& freeBytes) {
    const std::string folder = ImageFolder(imageFile);
    std::uint64_t needed = EstimateImageBytes(segmentMilliseconds);
    // The work tree stays until the image is written: on one file system both need their room.
    struct stat image {
    }, work{};
    // The work estimate is added only when both stats succeed and show the same device. If either
    // path cannot be read, only the image's own need is checked.
    if (::stat(folder.c_str(), &image) == 0 && ::stat(workRoot.c_str(), &work) == 0 &&
        image.st_dev == work.st_dev)
        needed += EstimateWorkBytes(segmentMilliseconds);
    const std::uint64_t available = freeBytes(folder);
    if (available >= needed)
        return "";
    return Tr("Not enough room for the disc image %1: the job needs about %2 MB in %3, %4 MB are free.")
        .arg(QString::fromStdString(imageFile), Megabytes(needed), QString::fromStdString(folder),
             QString::number(available / 1'000'000))
        .toStdString();
}

}  // namespace slidora

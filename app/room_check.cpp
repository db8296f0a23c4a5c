#include "room_check.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "translations.h"

namespace slidora {
namespace {

// A lossless screen recording of slides, with its sound, per second: generous for busy slides.
constexpr std::uint64_t kRecordedBytesPerSecond = 1'000'000;
// DVD video at the highest average rate a job chooses (9 Mbit/s) with AC-3 sound and pack overhead,
// written twice: the converted segment and the authored title.
constexpr std::uint64_t kDvdBytesPerSecond = 2 * 1'200'000;
// Menu videos, menu pictures, thumbnails, scripts and the IFO files.
constexpr std::uint64_t kFixedBytes = 16'000'000;

QString Megabytes(std::uint64_t bytes) {
    return QString::number((bytes + 999'999) / 1'000'000);
}

}  // namespace

std::uint64_t EstimateWorkBytes(const std::vector<int>& segmentMilliseconds) {
    std::uint64_t milliseconds = 0;
    for (int length : segmentMilliseconds)
        milliseconds += static_cast<std::uint64_t>(length > 0 ? length : 0);
    return kFixedBytes + milliseconds * (kRecordedBytesPerSecond + kDvdBytesPerSecond) / 1000;
}

std::uint64_t FreeBytes(const std::string& folder) {
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string WorkFolderRefusal(const std::string& workRoot, const std::vector<int>& segmentMilliseconds,
                              const FreeSpaceProbe& freeBytes) {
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

}  // namespace slidora

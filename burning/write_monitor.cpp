/*
 * Follows a libburn write by polling the drive every 20 ms until it is idle. Each poll maps the
 * drive state to a burner status and derives a percent and a byte count, which
 * WriteMonitor::report turns into status and file events. Sector movement, or any phase other than
 * writing, restarts the monitor's stall clock. Setting abort or a stall in the data phase cancels
 * the write once: the drive is cancelled and stopSource is called.
 */
#include "write_monitor.h"

#include <algorithm>
#include <thread>

namespace slidora {
namespace {

// The status the burner shows for a drive state; previous for states that do not change it.
int StatusOf(burn::burn_drive_status state, int previous) {
    switch (state) {
        case burn::BURN_DRIVE_WRITING:
        case burn::BURN_DRIVE_WRITING_SYNC:
        case burn::BURN_DRIVE_WRITING_PREGAP:
            return kStatusWriting;
        case burn::BURN_DRIVE_WRITING_LEADIN:
            return kStatusLeadIn;
        case burn::BURN_DRIVE_WRITING_LEADOUT:
            return kStatusLeadOut;
        case burn::BURN_DRIVE_CLOSING_TRACK:
            return kStatusClosingTrack;
        case burn::BURN_DRIVE_CLOSING_SESSION:
            return kStatusUpdatingVolume;
        default:
            return previous;
    }
}

}  // namespace

WriteMonitor::WriteMonitor(WriteEvents& events, const std::vector<DataItem>& files, uint64_t imageBytes)
    : events_(events), files_(files, imageBytes) {}

void WriteMonitor::report(int status, int percent, uint64_t written) {
    // A status change always emits. A percent change emits only while writing, so progress during
    // lead-in stays silent.
    if (status != lastStatus_ || (status == kStatusWriting && percent != lastPercent_)) {
        events_.push(StatusEvent{status, percent});
        lastStatus_ = status;
        lastPercent_ = percent;
    }
    // Pushes one event per non-null result of entered, so every file reached since the last poll
    // is reported.
    while (const DataItem* item = files_.entered(written))
        events_.push(TrackFileEvent{1, files_.index(), item->discPath});
}

void WriteMonitor::failStalled() {
    events_.fail(DeviceError(0, "The write made no progress for two minutes and was stopped.", ""));
}

bool WatchDriveWrite(burn::burn_drive* drive, WriteMonitor& monitor, const std::atomic<bool>& abort,
                     const std::function<void()>& stopSource) {
    burn::burn_progress progress{};
    // With lastSector at -1, the first poll counts as movement whenever a sector is reported.
    int status = kStatusPreparing, lastSector = -1;
    bool cancelSent = false;
    // Setting cancelSent first keeps both cancel paths from cancelling twice.
    auto cancel = [&] {
        cancelSent = true;
        burn::burn_drive_cancel(drive);
        stopSource();
    };
    for (;;) {
        auto state = burn::burn_drive_get_status(drive, &progress);
        // The loop ends only at idle: after a cancel it keeps polling until the drive finishes
        // stopping.
        if (state == burn::BURN_DRIVE_IDLE)
            break;
        if (abort && !cancelSent)
            cancel();
        status = StatusOf(state, status);
        // For example, sector 450 of 1000 gives 45. The 64-bit product avoids int overflow, and
        // the result is capped at 100. A total of 0 gives 0.
        int percent =
            progress.sectors > 0
                ? static_cast<int>(std::min<long long>(100, 100LL * progress.sector / progress.sectors))
                : 0;
        // A negative sector counts as 0 bytes written.
        monitor.report(status, percent,
                       static_cast<uint64_t>(std::max(0, progress.sector)) * kImageBlockBytes);
        // Only the data phase is watched: lead-in, closing and formatting take minutes without moving.
        if (progress.sector != lastSector || status != kStatusWriting) {
            // Outside the writing phase this runs on every poll, so only continuous writing
            // without sector change can stall.
            lastSector = progress.sector;
            monitor.moved();
        } else if (monitor.stalled() && !cancelSent) {
            monitor.failStalled();
            cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // False after either cancel path, abort or stall.
    return !cancelSent;
}

}  // namespace slidora

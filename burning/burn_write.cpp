#include "burn_write.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "image_source.h"
#include "tool_process.h"
#include "write_monitor.h"

namespace slidora {
namespace {

// libburn refuses a new write while the worker of the last one is still winding down, which takes a
// moment after a cancel. Tries again for a while; returns the messages of another refusal, reported
// with the write's end.
std::vector<BurnMessage> StartDriveWrite(burn::burn_drive* drive, burn::burn_write_opts* opts,
                                         burn::burn_disc* disc, const std::atomic<bool>& abort) {
    constexpr int kStillGoingOn = 0x20102;
    std::vector<BurnMessage> early;
    for (int attempt = 0;; ++attempt) {
        burn::burn_disc_write(opts, disc);
        if (burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE)
            break;
        early = TakeBurnMessages("SORRY");
        bool busy = std::any_of(early.begin(), early.end(),
                                [](const BurnMessage& m) { return m.code == kStillGoingOn; });
        if (!busy || attempt >= 100 || abort)
            break;
        early.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return early;
}

// Reports why the drive did not write well, from libburn's messages.
void ReportDriveFailure(std::vector<BurnMessage> messages, bool imageFile, WriteEvents& events) {
    bool reported = false;
    for (const auto& m : messages) {
        if (imageFile && m.osErrno != 0)
            events.fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(m.osErrno),
                                    std::string(std::strerror(m.osErrno)) + ": ", m.text));
        else
            events.fail(DeviceError(static_cast<uint32_t>(m.code), m.text, m.severity));
        reported = true;
    }
    if (!reported)
        events.fail(DeviceError(0, "The write did not complete.", ""));
}

}  // namespace

bool WriteThroughLibburn(const WriteJob& job, WriteTarget& target, bool imageFile, WriteEvents& events,
                         const std::atomic<bool>& abort) {
    burn::burn_drive* drive = target.drive();
    ImageSource source(job, events);
    if (!source.open(target.bufferBytes(), abort))
        return false;
    OneTrackDisc disc(source.track());
    BurnWriteOptsPtr opts = MakeBurnWriteOpts(drive, job.options);
    char reasons[BURN_REASONS_LEN] = "";
    TakeBurnMessages("NEVER");  // old messages do not belong to this write
    if (burn::burn_precheck_write(opts.get(), disc.disc(), reasons, 1) <= 0) {
        events.fail(DeviceError(0, std::string("The write was refused: ") + reasons, ""));
        return false;
    }

    std::vector<BurnMessage> early = StartDriveWrite(drive, opts.get(), disc.disc(), abort);
    // The drive can still read idle for a moment after burn_disc_write() returned (seen right after a
    // cancelled write): wait, bounded, until the write shows, or the pipe was read to its end.
    for (auto start = std::chrono::steady_clock::now();
         burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_IDLE && !source.pipeDone() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5);)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    WriteMonitor monitor(events, job.files, job.imageBytes);
    bool cancelled = !WatchDriveWrite(drive, monitor, abort, [&] { source.stop(); });
    bool wroteWell = burn::burn_drive_wrote_well(drive) == 1;
    int exitCode = source.finish();
    if (abort || cancelled)
        return false;  // cancelled, or stalled and already reported
    if (source.piped()) {
        // The tool's own failure comes first; a tool cut off by the pipe is a consequence of a failed
        // write.
        bool toolCutOff = exitCode != 0 && source.tool().termSignal() == SIGPIPE;
        if (exitCode != 0 && !(toolCutOff && !wroteWell)) {
            events.fail(ToolFailure(source.tool(), exitCode, job.rootDir));
            return false;
        }
    }
    if (!wroteWell) {
        auto messages = TakeBurnMessages("SORRY");
        messages.insert(messages.begin(), early.begin(), early.end());
        ReportDriveFailure(std::move(messages), imageFile, events);
        return false;
    }
    if (source.piped()) {
        ReportToolWarnings(source.tool(), events);
        // Success means every byte of the image went through; anything less must not be kept.
        if (!source.pipeDone()) {
            events.fail(DeviceError(0, "The write ended before the whole image was written.", ""));
            return false;
        }
        if (source.fellShort()) {
            events.fail(FileErrorOf(kSourceFileError, 0,
                                    "The DVD folder changed while it was written: the image came out short ",
                                    job.rootDir));
            return false;
        }
    }
    return true;
}

}  // namespace slidora

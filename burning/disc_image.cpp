/*
 * Runs a write of the laid-out image on a worker thread. StartWrite copies the layout and options
 * into a WriteJob, run wraps write in exception handling, and write opens the device's target.
 * write then takes the libburn path when the target has a drive and the plain file copy otherwise,
 * optionally reads the result back, and keeps or discards it. The controlling thread and the
 * worker share only the atomics and the events_ queue, and run pushes one final status event after
 * every outcome, thrown exceptions included.
 */
#include "disc_image.h"

#include <unistd.h>

#include <memory>

#include "burn_write.h"
#include "copy_write.h"
#include "image_file_device.h"
#include "image_verify.h"
#include "iso9660_reader.h"

namespace slidora {

DiscImage::DiscImage() = default;

DiscImage::~DiscImage() {
    // Setting abort_ before the join makes a running write stop rather than run to its end while
    // destruction waits.
    abort_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool DiscImage::StartWrite(BurnDevice& device) {
    if (running_ || layout_.empty())
        return false;
    if (worker_.joinable())
        worker_.join();  // the last write has ended; its thread is finishing
    // The job holds copies of everything the worker needs, so later changes to the layout or
    // options do not reach a write in progress.
    WriteJob job;
    job.imageBytes = static_cast<uint64_t>(layout_.size());
    job.command = layout_.command(false);
    job.files = layout_.files();
    job.rootDir = layout_.root();
    job.options = options_;
    // Reset before the thread starts, so the worker never sees the last write's abort, and
    // IsWriting is already true when StartWrite returns.
    abort_ = false;
    verified_ = false;
    running_ = true;
    // The device is captured by reference, which is why it must outlive the write.
    worker_ = std::thread([this, job = std::move(job), &device]() mutable { run(std::move(job), &device); });
    return true;
}

void DiscImage::AbortWrite() {
    if (running_)
        abort_ = true;
}

void DiscImage::run(WriteJob job, BurnDevice* device) {
    int end = kStatusError;
    try {
        events_.push(StatusEvent{kStatusPreparing, 0});
        end = write(job, *device);
    } catch (const std::exception& ex) {
        WriteError e;
        e.kind = kSystemError;
        e.systemCode = 0;
        e.description = ex.what();
        events_.fail(e);
        end = kStatusError;
    }
    running_ = false;  // before the event: the handler may start the next write at once
    events_.push(StatusEvent{end, 0});
}

// Writes the image, checks it when asked and keeps it; returns the status the write ends with.
int DiscImage::write(const WriteJob& job, BurnDevice& device) {
    bool imageFile = device.IsImageFile();
    std::string error;
    int code = 0;
    std::unique_ptr<WriteTarget> target = device.OpenForWrite(error, code);
    if (!target) {
        if (imageFile)
            events_.fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(code), error + " ",
                                     static_cast<ImageFileDevice&>(device).TargetFile()));
        else
            events_.fail(DeviceError(0, error, device.DeviceName()));
        // An abort that came during opening ends as a cancel, though the failure was already
        // reported.
        return abort_ ? kStatusCancelled : kStatusError;
    }
    // A target without a drive is treated as an ImageFileDevice's file, hence the cast.
    bool ok = target->drive()
                  ? WriteThroughLibburn(job, *target, imageFile, events_, abort_)
                  : CopyImageIntoFile(job, *target, static_cast<ImageFileDevice&>(device).TargetFile(),
                                      events_, abort_);
    // Every unsuccessful or test ending passes false to finish, so nothing is kept; finish's
    // result is ignored on these paths.
    auto discard = [&](int status) {
        target->finish(false, error);
        return status;
    };
    // Abort is checked before ok because the write functions also return false when abort stopped
    // them; that case must end as cancelled, not as an error.
    if (abort_)
        return discard(kStatusCancelled);
    if (!ok)
        return discard(kStatusError);
    if (job.options.testWrite)  // nothing was written: nothing to check or keep
        return discard(kStatusCompleted);
    if (job.options.autoVerify) {
        bool matched = verify(job, *target);
        if (abort_)
            return discard(kStatusCancelled);
        if (!matched) {
            // A copy that does not match its source is not a finished disc image.
            WriteError e;
            e.kind = 6;
            e.description = "Auto-verify found files that did not match their source.";
            events_.fail(e);
            return discard(kStatusError);
        }
    }
    // Only here is success passed to finish, which for an image file renames the temporary file
    // over the chosen one.
    if (!target->finish(true, error)) {
        events_.fail(
            FileErrorOf(kOutputFileError, 0, "Cannot keep the image file: " + error + " ", job.rootDir));
        return kStatusError;
    }
    // Because StartWrite cleared it, verified_ stays false for a write that failed or did not
    // verify.
    verified_ = job.options.autoVerify;
    return kStatusCompleted;
}

bool DiscImage::verify(const WriteJob& job, WriteTarget& target) {
    BlockReader read;
    // Reads back through the same path that wrote: libburn reads for a drive target, pread on the
    // descriptor for a file.
    if (burn::burn_drive* drive = target.drive()) {
        if (burn::burn_drive_get_drive_role(drive) == 1)
            burn::burn_drive_re_assess(drive, 0);
        read = [drive](uint64_t offset, char* buf, size_t len) {
            off_t count = 0;
            // A block counts as read only when libburn reports success and filled the whole
            // requested length.
            return burn::burn_read_data(drive, static_cast<off_t>(offset), buf, static_cast<off_t>(len),
                                        &count, 2) == 1 &&
                   count == static_cast<off_t>(len);
        };
    } else {
        read = [fd = target.file()](uint64_t offset, char* buf, size_t len) {
            return pread(fd, buf, len, static_cast<off_t>(offset)) == static_cast<ssize_t>(len);
        };
    }
    long count = static_cast<long>(job.files.size());
    events_.push(VerifyStartEvent{count});
    long matched = VerifyImageFiles(
        job.files, read,
        [this](int status, const DataItem& item, long index, long n) {
            events_.push(VerifyEvent{status, item, index, n});
        },
        [this] { return abort_.load(); });
    // A negative result ends without a completion event and counts as not matched.
    if (matched < 0)
        return false;
    events_.push(VerifyCompleteEvent{matched, count});
    // Example: 12 files with 11 matched pushes 11 of 12 and returns false, which write turns into
    // an error.
    return matched == count;
}

}  // namespace slidora

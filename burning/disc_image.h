#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "burn_device.h"
#include "burn_events.h"
#include "burn_library.h"
#include "image_layout.h"
#include "write_events.h"
#include "write_options.h"

namespace slidora {

// The data image: an ISO 9660/UDF bridge that genisoimage -dvd-video makes of the root folder's
// folders, streamed into libburn on a worker thread. Every method but PollEvents' handler calls is for
// one controlling thread; events wait in a queue until that thread polls them.
class DiscImage {
  public:
    DiscImage();
    ~DiscImage();  // aborts a running write and waits for it
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    ImageFolder& RootFolder() { return root_; }
    VolumeDescriptor& GetVolumeDescriptor() { return layout_.volume(); }
    // Exact size in bytes, from genisoimage; 0 while the image is empty. Throws std::runtime_error when
    // genisoimage cannot lay out the folders.
    double ImageSize() { return layout_.size(); }
    int BlockSize() const { return static_cast<int>(kImageBlockBytes); }

    void SetAutoVerify(bool on) { options_.autoVerify = on; }
    void SetMode2XA(bool on) { options_.mode2xa = on; }
    void SetCacheImage(bool on) { options_.cacheImage = on; }
    void SetTestWrite(bool on) { options_.testWrite = on; }
    void SetFinalizeDisc(bool on) { options_.finalize = on; }
    void SetBufferProtection(bool on) { options_.bufferProtection = on; }
    void SetWriteMode(int mode) { options_.writeMode = mode; }

    // Starts writing the image to device; false when a write runs already or the image is empty. The
    // device must outlive the write. The end is reported by OnWriteStatus 9, 10 or 11.
    bool StartWrite(BurnDevice& device);
    // Asks the running write to stop; it ends with status 10 unless it had already finished.
    void AbortWrite();
    bool IsWriting() const { return running_; }
    // True when the last finished write was read back and compared.
    bool VerifyEnabled() const { return verified_; }

    // Delivers the queued events to handler on the calling thread; returns how many.
    int PollEvents(BurnEventHandler& handler) { return events_.poll(handler); }
    // Waits at most timeoutMs for an event to be queued.
    bool WaitForEvents(int timeoutMs) { return events_.wait(std::chrono::milliseconds(timeoutMs)); }

    // The genisoimage command for this image (argv, no shell), for the image file or for -print-size.
    std::vector<std::string> ImageCommand(bool printSize) const { return layout_.command(printSize); }

  private:
    void run(WriteJob job, BurnDevice* device);
    int write(const WriteJob& job, BurnDevice& device);
    bool verify(const WriteJob& job, WriteTarget& target);

    BurnLibrary library_;
    WriteEvents events_;
    ImageLayout layout_;
    ImageFolder root_{layout_, events_};
    WriteOptions options_;

    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> verified_{false};
};

}  // namespace slidora

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "burn_device.h"
#include "burn_events.h"
#include "burn_library.h"

namespace slidora {

class DiscImage;
class FileProgress;
class ToolProcess;

// The root folder of the data image: whole top-level folders of one DVD folder (AUDIO_TS, VIDEO_TS).
class ImageFolder {
  public:
    explicit ImageFolder(DiscImage& image) : image_(image) {}
    void ClearItems();
    // sourcePattern: "<dvd folder>/VIDEO_TS/*.*"; destinationFolder: "/VIDEO_TS". The folder is taken
    // whole. A missing source folder adds nothing. Throws std::invalid_argument for a destination
    // other than the source folder's own name at the top, or folders of two different DVD folders.
    void AddFiles(const std::string& sourcePattern, const std::string& destinationFolder);
    long FileCount() const;
    long FolderCount() const;

  private:
    DiscImage& image_;
};

// The image's volume descriptor.
class VolumeDescriptor {
  public:
    // At most 32 bytes go to the disc (the ISO 9660 limit); a longer text is cut at a character boundary.
    void SetVolumeId(const std::string& id);
    const std::string& VolumeId() const { return id_; }

  private:
    std::string id_;
};

// Write modes of SetWriteMode.
constexpr int kWriteModeDiscAtOnce = 248;
constexpr int kWriteModeTrackAtOnce = 2;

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
    VolumeDescriptor& GetVolumeDescriptor() { return volume_; }
    // Exact size in bytes, from genisoimage; 0 while the image is empty. Throws std::runtime_error when
    // genisoimage cannot lay out the folders.
    double ImageSize();
    int BlockSize() const { return 2048; }

    void SetAutoVerify(bool on) { autoVerify_ = on; }
    void SetMode2XA(bool on) { mode2xa_ = on; }  // CD only: a DVD image ignores it
    void SetCacheImage(bool on) { cacheImage_ = on; }
    void SetTestWrite(bool on) { testWrite_ = on; }
    void SetFinalizeDisc(bool on) { finalize_ = on; }
    void SetBufferProtection(bool on) { bufferProtection_ = on; }
    void SetWriteMode(int mode) { writeMode_ = mode; }

    // Starts writing the image to device; false when a write runs already or the image is empty. The
    // device must outlive the write. The end is reported by OnWriteStatus 9, 10 or 11.
    bool StartWrite(BurnDevice& device);
    // Asks the running write to stop; it ends with status 10 unless it had already finished.
    void AbortWrite();
    bool IsWriting() const { return running_; }
    // True when the last finished write was read back and compared.
    bool VerifyEnabled() const { return verified_; }

    // Delivers the queued events to handler on the calling thread; returns how many.
    int PollEvents(BurnEventHandler& handler);
    // Waits at most timeoutMs for an event to be queued.
    bool WaitForEvents(int timeoutMs);

    // The genisoimage command for this image (argv, no shell), for the image file or for -print-size.
    std::vector<std::string> ImageCommand(bool printSize) const;

  private:
    friend class ImageFolder;

    struct Entry {
        std::string name;       // top-level folder name
        std::string sourceDir;  // absolute
    };
    struct StatusEvent {
        int status;
        int progress;
    };
    struct TrackFileEvent {
        int track;
        long index;
        std::string name;
    };
    struct WarningEvent {
        FileError warning;
    };
    struct VerifyStartEvent {
        long count;
    };
    struct VerifyEvent {
        int status;
        DataItem item;
        long index;
        long count;
    };
    struct VerifyCompleteEvent {
        long matched;
        long count;
    };
    struct ItemAddedEvent {
        DataItem item;
    };
    struct ReplaceEvent {
        DataItem item;
    };
    struct LayoutResetEvent {};
    using Event =
        std::variant<StatusEvent, TrackFileEvent, WarningEvent, WriteError, VerifyStartEvent, VerifyEvent,
                     VerifyCompleteEvent, ItemAddedEvent, ReplaceEvent, LayoutResetEvent>;

    // What one write needs, copied at its start so the controls may change meanwhile.
    struct WriteJob {
        std::vector<std::string> command;
        std::vector<DataItem> files;  // in disc order
        uint64_t imageBytes = 0;
        bool autoVerify = false, cacheImage = false, testWrite = false, finalize = false,
             bufferProtection = false;
        int writeMode = kWriteModeTrackAtOnce;
        std::string rootDir;
    };

    void push(Event e);
    void run(WriteJob job, BurnDevice* device);
    bool write(const WriteJob& job, WriteTarget& target, bool imageFile);
    bool writeIntoFile(const WriteJob& job, WriteTarget& target, const std::string& fileName);
    bool verify(const WriteJob& job, WriteTarget& target);
    bool toolFailed(const ToolProcess& tool, int exitCode, const std::string& rootDir);
    void reportWarnings(const ToolProcess& tool);
    void reportFiles(FileProgress& files, uint64_t written);
    void fail(WriteError error);
    void rescan();

    BurnLibrary library_;
    ImageFolder root_{*this};
    VolumeDescriptor volume_;
    std::vector<Entry> entries_;
    std::vector<DataItem> files_;  // in disc order
    long folders_ = 0;
    double sizeCache_ = -1;

    bool autoVerify_ = false, mode2xa_ = false, cacheImage_ = false, testWrite_ = false, finalize_ = false,
         bufferProtection_ = false;
    int writeMode_ = kWriteModeTrackAtOnce;

    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> verified_{false};

    std::mutex queueMutex_;  // protects queue_
    std::condition_variable queueCv_;
    std::deque<Event> queue_;
};

}  // namespace slidora

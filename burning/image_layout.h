// Which files go where in the data image: the DVD folder's top-level folders, their files in the order
// players want them, the genisoimage command that lays them out, and the image's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "burn_events.h"

namespace slidora {

class WriteEvents;

// The image is made of blocks of this many bytes; every file starts on a block.
constexpr uint64_t kImageBlockBytes = 2048;

// The image's volume descriptor.
class VolumeDescriptor {
  public:
    // At most 32 bytes go to the disc (the ISO 9660 limit); a longer text is cut at a character boundary.
    void SetVolumeId(const std::string& id);
    const std::string& VolumeId() const { return id_; }

  private:
    std::string id_;
};

// The folders of the image and what they hold, as genisoimage will lay them out.
class ImageLayout {
  public:
    bool empty() const { return entries_.empty(); }
    // The DVD folder every top-level folder comes from; empty while there is none.
    std::string root() const;
    void clear();
    // Puts sourceDir into the image as the top-level folder name; true when it replaced one of that name.
    bool put(const std::string& name, const std::string& sourceDir);
    const std::vector<DataItem>& files() const { return files_; }  // in disc order
    long folders() const { return folders_; }
    VolumeDescriptor& volume() { return volume_; }

    // The genisoimage command for this image (argv, no shell), for the image file or for -print-size.
    std::vector<std::string> command(bool printSize) const;
    // Exact size in bytes, from genisoimage; 0 while the image is empty. Throws std::runtime_error when
    // genisoimage cannot lay out the folders.
    double size();

  private:
    struct Entry {
        std::string name;       // top-level folder name
        std::string sourceDir;  // absolute
    };

    void rescan();

    VolumeDescriptor volume_;
    std::vector<Entry> entries_;
    std::vector<DataItem> files_;  // in disc order
    long folders_ = 0;
    double sizeCache_ = -1;
};

// The root folder of the data image: whole top-level folders of one DVD folder (AUDIO_TS, VIDEO_TS).
// What it adds or drops is told through events.
class ImageFolder {
  public:
    ImageFolder(ImageLayout& layout, WriteEvents& events) : layout_(layout), events_(events) {}
    void ClearItems();
    // sourcePattern: "<dvd folder>/VIDEO_TS/*.*"; destinationFolder: "/VIDEO_TS". The folder is taken
    // whole. A missing source folder adds nothing. Throws std::invalid_argument for a destination
    // other than the source folder's own name at the top, or folders of two different DVD folders.
    void AddFiles(const std::string& sourcePattern, const std::string& destinationFolder);
    long FileCount() const { return static_cast<long>(layout_.files().size()); }
    long FolderCount() const { return layout_.folders(); }

  private:
    ImageLayout& layout_;
    WriteEvents& events_;
};

// Names the file being written from how far the image has got: the files lie in disc order after the
// image's header, each rounded up to whole blocks.
class FileProgress {
  public:
    FileProgress(const std::vector<DataItem>& files, uint64_t imageBytes);
    // The next file the write has entered with `written` bytes, or null; index() is its number from 1.
    const DataItem* entered(uint64_t written);
    long index() const { return static_cast<long>(next_); }

  private:
    const std::vector<DataItem>& files_;
    std::vector<uint64_t> starts_;
    uint64_t header_ = 0;
    size_t next_ = 0;
};

}  // namespace slidora

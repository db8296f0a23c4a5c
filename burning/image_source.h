// The bytes of the data image, as genisoimage makes them from the DVD folder.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "burn_library.h"
#include "write_events.h"
#include "write_options.h"

namespace slidora {

class ToolProcess;

// How long genisoimage may take to end once its output has been read.
constexpr int kToolExitTimeoutMs = 10000;

// The image as libburn reads it: genisoimage's output through a pipe while it is being made or, with
// cacheImage, a temporary file genisoimage has finished first, so the writer never waits on the image
// maker. The temporary file is removed at the end.
class ImageSource {
  public:
    ImageSource(const WriteJob& job, WriteEvents& events);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // Starts genisoimage (and waits for it to end for a cached image), behind a buffer of bufferBytes
    // when that is not 0. False when there is no source: the reason is reported, unless abort ended it.
    bool open(size_t bufferBytes, const std::atomic<bool>& abort);
    // What the track reads from.
    burn::burn_source* track() const { return fifo_ ? fifo_.get() : source_.get(); }

    bool piped() const { return !job_.options.cacheImage; }
    // True when the pipe has handed over the whole image; never for a cached image.
    bool pipeDone() const;
    // True when the pipe ended before the image's size.
    bool fellShort() const;
    // Ends genisoimage early: unblocks a source waiting on the pipe.
    void stop();
    // After a piped write: closes our end, so that a tool with more to say than the image size ends with
    // SIGPIPE rather than hanging, and returns genisoimage's exit code. 0 for a cached image.
    int finish();
    const ToolProcess& tool() const { return *tool_; }

  private:
    bool openCached(const std::atomic<bool>& abort);

    struct TemporaryFile {
        std::string path;
        ~TemporaryFile();
    };

    const WriteJob& job_;
    WriteEvents& events_;
    TemporaryFile cache_;
    std::unique_ptr<ToolProcess> tool_;
    BurnSourcePtr source_;
    BurnSourcePtr fifo_;
};

// genisoimage's failure with its own last words, for the DVD folder at rootDir.
WriteError ToolFailure(const ToolProcess& tool, int exitCode, const std::string& rootDir);
// Passes on the warnings genisoimage wrote.
void ReportToolWarnings(const ToolProcess& tool, WriteEvents& events);

}  // namespace slidora

/*
 * Supplies the data image's bytes to libburn in one of two ways. Piped, genisoimage runs during
 * the write and its stdout becomes a pipe source of the job's image size. Cached, genisoimage
 * first writes a temporary file, which then becomes a file source. open() picks the way from
 * piped() and may wrap the source in a libburn fifo; pipeDone, fellShort, stop and finish only act
 * in the piped case. Failures are pushed as events rather than thrown.
 */
#include "image_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "image_layout.h"
#include "pipe_source.h"
#include "tool_process.h"

namespace slidora {
namespace {

// Uses TMPDIR when it is set and non-empty, otherwise /tmp.
std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

}  // namespace

ImageSource::ImageSource(const WriteJob& job, WriteEvents& events) : job_(job), events_(events) {}

ImageSource::~ImageSource() = default;

// The cached image is unlinked when the ImageSource goes away; an empty path means none was made.
ImageSource::TemporaryFile::~TemporaryFile() {
    if (!path.empty())
        unlink(path.c_str());
}

bool ImageSource::open(size_t bufferBytes, const std::atomic<bool>& abort) {
    if (piped()) {
        // The job's command runs unchanged, and its stdout is read as the image, bounded by
        // imageBytes.
        tool_ = std::make_unique<ToolProcess>(job_.command);
        source_ = MakePipeSource(tool_->stdoutFd(), static_cast<off_t>(job_.imageBytes));
    } else if (!openCached(abort)) {
        return false;
    }
    // Either way can leave source_ null; that case is reported here, once, for both.
    if (!source_) {
        events_.fail(FileErrorOf(kSourceFileError, 0, "The image cannot be read ", job_.rootDir));
        return false;
    }
    // The fifo holds bufferBytes / 2048 chunks of 2048 bytes, so 16 MiB gives 8192 chunks.
    if (bufferBytes > 0) {
        // Flag 1: both our sources deliver any amount per call, so the fifo reads in large pieces.
        fifo_.reset(burn::burn_fifo_source_new(source_.get(), kImageBlockBytes,
                                               static_cast<int>(bufferBytes / kImageBlockBytes), 1));
        if (!fifo_) {
            events_.fail(FileErrorOf(kSourceFileError, 0, "No memory for the write buffer ", job_.rootDir));
            return false;
        }
    }
    return true;
}

bool ImageSource::openCached(const std::atomic<bool>& abort) {
    std::string pattern = TempFolder() + "/slidora-image-XXXXXX";
    // mkostemp rewrites the XXXXXX in place, so the pattern is copied into a writable,
    // null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        events_.fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(err), std::strerror(err), pattern));
        return false;
    }
    // Only the name is kept; genisoimage writes the file through -o.
    close(fd);
    cache_.path = name.data();
    std::vector<std::string> command = job_.command;
    // "-o path" goes right after the tool name, ahead of the job's own arguments.
    command.insert(command.begin() + 1, {"-o", cache_.path});
    tool_ = std::make_unique<ToolProcess>(command);
    tool_->closeStdout();
    int exitCode = 0;
    // Polls every 20 ms, so an abort kills genisoimage soon after it is set. An aborted open
    // returns false without any event.
    while (!tool_->exited(exitCode)) {
        if (abort) {
            tool_->kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (exitCode != 0) {
        events_.fail(ToolFailure(*tool_, exitCode, job_.rootDir));
        return false;
    }
    // Warnings are passed on only after a successful run.
    ReportToolWarnings(*tool_, events_);
    source_.reset(burn::burn_file_source_new(cache_.path.c_str(), nullptr));
    return true;
}

bool ImageSource::pipeDone() const {
    // Compares the bytes delivered so far with the expected image size; a cached image always
    // gives false.
    return piped() && PipeSourceDelivered(source_.get()) >= static_cast<off_t>(job_.imageBytes);
}

bool ImageSource::fellShort() const {
    return piped() && PipeSourceFellShort(source_.get());
}

void ImageSource::stop() {
    if (tool_)
        tool_->kill();
}

int ImageSource::finish() {
    // A cached image's tool has already ended in openCached, so only the piped tool is waited for,
    // up to kToolExitTimeoutMs.
    if (!piped() || !tool_)
        return 0;
    tool_->closeStdout();
    return tool_->wait(kToolExitTimeoutMs);
}

WriteError ToolFailure(const ToolProcess& tool, int exitCode, const std::string& rootDir) {
    // The reason is the tool's last error line; without one, a terminating signal is named through
    // strsignal.
    std::string why = LastLine(tool.errorOutput());
    if (why.empty() && tool.termSignal() != 0)
        why = std::string("ended by ") + strsignal(tool.termSignal());
    return FileErrorOf(kSourceFileError, static_cast<uint32_t>(exitCode),
                       "genisoimage could not read the DVD folder" + (why.empty() ? "" : ": " + why) + " ",
                       rootDir);
}

void ReportToolWarnings(const ToolProcess& tool, WriteEvents& events) {
    std::istringstream in(tool.errorOutput());
    std::string line;
    // Every error-output line containing "Warning" or "warning" becomes its own WarningEvent with
    // code 0.
    while (std::getline(in, line))
        if (line.find("Warning") != std::string::npos || line.find("warning") != std::string::npos)
            events.push(WarningEvent{{0, line, ""}});
}

}  // namespace slidora

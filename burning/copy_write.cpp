/*
 * Runs the image command as a child process and copies its standard output into the target's file
 * descriptor in chunks, reporting progress through a write monitor. The loop polls the tool's pipe
 * with a short timeout, so an abort or a stall is noticed even while no data comes. End of the
 * pipe ends the loop, and then the tool's exit code, its warnings and the byte count decide
 * success. A test write reads and counts the whole stream but skips the file writes.
 */
#include "copy_write.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "image_source.h"
#include "tool_process.h"
#include "write_monitor.h"

namespace slidora {

bool CopyImageIntoFile(const WriteJob& job, WriteTarget& target, const std::string& fileName,
                       WriteEvents& events, const std::atomic<bool>& abort) {
    ToolProcess tool(job.command);
    WriteMonitor monitor(events, job.files, job.imageBytes);
    // One MiB per read at most; each chunk is counted by what read actually returned, which may be
    // less.
    std::vector<char> buffer(1 << 20);
    uint64_t written = 0;
    for (;;) {
        if (abort) {
            tool.kill();
            return false;
        }
        pollfd in{tool.stdoutFd(), POLLIN, 0};
        // The 100 ms timeout keeps abort and the stall monitor checked while the tool is quiet.
        int ready = poll(&in, 1, 100);
        if (ready < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "Cannot wait for the image");
        // A timeout and an EINTR both land here; only the stall monitor can end the loop without
        // data.
        if (ready <= 0) {
            if (monitor.stalled()) {
                tool.kill();
                monitor.failStalled();
                return false;
            }
            continue;
        }
        ssize_t got = read(tool.stdoutFd(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the tool closed its output, so the copy is done and the exit code is checked
        // next.
        if (got <= 0)
            break;
        monitor.moved();
        // A test write goes through every step but puts nothing into the file.
        for (ssize_t done = 0; !job.options.testWrite && done < got;) {
            // write may store fewer bytes than asked, so the inner loop resumes at done until the
            // whole chunk is in.
            ssize_t put = ::write(target.file(), buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                int err = errno;
                tool.kill();
                events.fail(FileErrorOf(kOutputFileError, static_cast<uint32_t>(err),
                                        std::string(std::strerror(err)) + ": ", fileName));
                return false;
            }
            done += put;
        }
        written += static_cast<uint64_t>(got);
        // Example: 3 GiB read of a 4 GiB image gives 75. The min caps a stream longer than
        // announced at 100, and a zero-size image reports 0 instead of dividing by zero.
        int percent = job.imageBytes > 0
                          ? static_cast<int>(std::min<uint64_t>(100, 100 * written / job.imageBytes))
                          : 0;
        monitor.report(kStatusWriting, percent, written);
    }
    // The wait is bounded and comes only after the output has closed.
    int exitCode = tool.wait(kToolExitTimeoutMs);
    if (abort)
        return false;
    if (exitCode != 0) {
        events.fail(ToolFailure(tool, exitCode, job.rootDir));
        return false;
    }
    ReportToolWarnings(tool, events);
    // A count that differs from the size the layout announced is refused whether it is too small
    // or too large.
    if (written != job.imageBytes) {
        events.fail(FileErrorOf(kSourceFileError, 0,
                                "The DVD folder changed while it was written: the image came out " +
                                    std::string(written < job.imageBytes ? "short " : "long "),
                                job.rootDir));
        return false;
    }
    return true;
}

}  // namespace slidora

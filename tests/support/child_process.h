#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace slidora::test {

// Starts argv as a child that is killed when the test process dies, in a process group of its own.
// If readyFd is not null, a pipe's write end is passed to the child as file descriptor 3 and the read
// end is stored in *readyFd.
pid_t StartChild(const std::vector<std::string>& argv, int* readyFd = nullptr);

// Reads one line from fd, waiting at most timeoutMs; returns false on time-out or end of file.
bool ReadLine(int fd, std::string& line, int timeoutMs);

// Ends a child this test started: SIGTERM, up to graceMs, then SIGKILL; always reaps it.
void StopChild(pid_t pid, int graceMs = 3000);

}  // namespace slidora::test

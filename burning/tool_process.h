#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace slidora {

// One run of an outside tool (genisoimage), started without a shell: argv goes to the program as it
// stands. Standard output is a pipe the caller reads; standard error is kept in an anonymous memory
// file (a pipe could fill up and stall the tool). The destructor kills a tool still running and reaps it.
class ToolProcess {
  public:
    explicit ToolProcess(const std::vector<std::string>& argv);  // throws std::runtime_error
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    int stdoutFd() const { return out_; }
    void closeStdout();
    // Ends the tool early (SIGKILL); its output is then incomplete.
    void kill();
    // True once the tool has ended; exitCode then holds what wait() would return.
    bool exited(int& exitCode);
    // Waits at most timeoutMs for the tool to end; returns its exit code, or -1 when it timed out (it is
    // then killed) or died by a signal.
    int wait(int timeoutMs);
    // The signal that ended the tool, 0 when it exited by itself.
    int termSignal() const { return signal_; }
    // What the tool wrote to standard error so far.
    std::string errorOutput() const;

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    int signal_ = 0;
};

// Runs argv to its end within timeoutMs and returns its standard output; exitCode gets the exit code
// (-1 on time-out or signal) and errorText its standard error.
std::string RunTool(const std::vector<std::string>& argv, int timeoutMs, int& exitCode,
                    std::string& errorText);

// The last line of a tool's output that is not empty: where tools put the reason they failed.
std::string LastLine(const std::string& text);

}  // namespace slidora

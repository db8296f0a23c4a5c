#pragma once

#include <sys/types.h>

#include <string>

namespace slidora::test {

// A private PulseAudio server for one test or suite: its own runtime folder, no default script, an
// anonymous native socket, a silent sink and a source "tone" (the only input device and the default) that
// plays a sine of a known frequency. It dies with the test process and is always ended by the destructor;
// servers of other users or tests are never touched. Create it on the main thread.
class PulseServer {
  public:
    explicit PulseServer(int frequency = 440, int rate = 22050);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    const std::string& address() const { return address_; }  // "unix:/.../native"
    void exportServer() const;                               // sets $PULSE_SERVER for this process
    int frequency() const { return frequency_; }

  private:
    pid_t pid_ = -1;
    pid_t keeper_ = -1;
    std::string folder_;
    std::string address_;
    int frequency_;
};

}  // namespace slidora::test

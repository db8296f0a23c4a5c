#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "wave_format.h"

struct pa_mainloop;
struct pa_context;
struct pa_stream;

namespace slidora::framecap {

class PulseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A PulseAudio record stream driven by the calling thread's own main loop; every wait is bounded.
class PulseInput {
  public:
    // device: a source name, empty for the server's default source. Throws PulseError.
    PulseInput(const std::string& device, const WaveFormat& format, uint32_t fragmentBytes,
               int timeoutMs = 5000);
    ~PulseInput();
    PulseInput(const PulseInput&) = delete;
    PulseInput& operator=(const PulseInput&) = delete;

    void start(int timeoutMs = 3000);  // uncorks the stream; throws PulseError
    // Fills exactly n bytes. False when the time limit passed first (what was read stays for the next
    // call); throws PulseError when the stream fails.
    bool read(uint8_t* out, size_t n, int timeoutMs);
    // Up to n bytes, waiting at most timeoutMs for them; returns how many were read.
    size_t readUpTo(uint8_t* out, size_t n, int timeoutMs);

  private:
    void open(const std::string& device, const WaveFormat& format, uint32_t fragmentBytes, int timeoutMs);
    void release() noexcept;
    void iterate(int timeoutMs);
    void take();

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::vector<uint8_t> held_;
};

}  // namespace slidora::framecap

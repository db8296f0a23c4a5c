#pragma once

#include <stdexcept>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace slidora {

// The sound server cannot give the recording a sink of its own; what() says why, serverMissing() whether
// there is no server to ask at all.
class SoundUnavailable : public std::runtime_error {
  public:
    SoundUnavailable(const std::string& what, bool serverMissing = false)
        : std::runtime_error(what), serverMissing_(serverMissing) {}
    bool serverMissing() const { return serverMissing_; }

  private:
    bool serverMissing_;
};

// A PulseAudio sink made for one recording on the user's sound server: the office plays into it (its
// name goes into the office's PULSE_SINK), so the show's sound reaches neither the speakers nor another
// program's recording, and nothing else reaches ours. The capture library records only sources that are
// no monitor, so a remapped copy of the sink's monitor is the input device it records.
//
// A null sink renders ahead in blocks as long as its listeners allow (seconds when nobody asks for less)
// and its monitor then sends nothing between blocks: a corked low-latency stream on the monitor, held for
// the sink's life, keeps it rendering in real time and awake, so every segment's sound starts at once.
//
// Both modules are unloaded by the destructor whatever ended the recording; modules left by a process of
// ours that died before it could unload them are unloaded when the next sink is made.
class ShowSoundSink {
  public:
    // Throws SoundUnavailable when there is no server or it refuses the modules; every wait is bounded.
    explicit ShowSoundSink(int timeoutMs = 5000);
    ~ShowSoundSink();
    ShowSoundSink(const ShowSoundSink&) = delete;
    ShowSoundSink& operator=(const ShowSoundSink&) = delete;

    const std::string& sinkName() const { return sinkName_; }
    const std::string& sourceName() const { return sourceName_; }
    // The source's position among the input devices as the capture library counts them (the server's
    // sources that are no monitor, in its order); -1 when it is not (or no longer) there. Asked afresh
    // each time, as other programs may add or remove sources while we record.
    int deviceIndex();

  private:
    void connect();
    void unloadStale();
    unsigned loadModule(const std::string& name, const std::string& arguments);
    void unloadModule(unsigned index);
    void holdMonitor();
    void release() noexcept;
    // Waits (unlocked between looks) until done() holds under the loop's lock, or the time limit passes.
    template <class Done>
    bool waitLocked(Done done, int timeoutMs);

    int timeoutMs_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* keeper_ = nullptr;
    unsigned sinkModule_;
    unsigned sourceModule_;
    std::string sinkName_;
    std::string sourceName_;
};

}  // namespace slidora

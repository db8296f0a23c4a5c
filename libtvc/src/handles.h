// The objects behind the C handles, and the registry that tells live handles from stale ones.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "av_types.h"
#include "tvc.h"
#include "tvc_error.h"

namespace tvc {

// Remembers which objects of one kind are alive, so a freed or made-up handle fails cleanly.
template <class T>
class Registry {
  public:
    void add(const T* p) {
        std::lock_guard lock(mutex_);
        live_.insert(p);
    }
    void remove(const T* p) {
        std::lock_guard lock(mutex_);
        live_.erase(p);
    }
    bool contains(const T* p) {
        std::lock_guard lock(mutex_);
        return live_.count(p) != 0;
    }

  private:
    std::mutex mutex_;  // protects live_
    std::unordered_set<const T*> live_;
};

template <class T>
Registry<T>& RegistryOf() {
    static Registry<T> registry;
    return registry;
}

// Adds an object to its registry for the lifetime of this guard.
template <class T>
class Registered {
  public:
    explicit Registered(const T* p) : p_(p) { RegistryOf<T>().add(p_); }
    ~Registered() { RegistryOf<T>().remove(p_); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;

  private:
    const T* p_;
};

template <class T>
T* Checked(T* p) {
    if (!p || !RegistryOf<T>().contains(p))
        throw Error(TVC_ERR_BAD_HANDLE, "invalid handle");
    return p;
}

}  // namespace tvc

struct TvcList {
    struct Entry {
        std::string name;
        int32_t kind;
    };
    std::vector<Entry> entries;
};

// What a source callback answered.
struct TvcSource {
    enum class Answer { None, File, Bitmap, Finished };
    Answer answer = Answer::None;
    bool forAudio = false;
    std::string file;
    tvc::FramePtr bitmap;        // our own copy of the caller's bitmap
    double framesPerSecond = 0;  // 0: not set
};

// A picture handed to the video callback.
struct TvcImage {
    const AVFrame* frame = nullptr;
    AVRational displayAspect{4, 3};
    tvc::SwsPtr* scaler = nullptr;  // the conversion's cached preview scaler
};

struct TvcConverter {
    TvcSourceFunc videoSource = nullptr;
    TvcSourceFunc audioSource = nullptr;
    TvcVideoFunc videoFunc = nullptr;
    TvcAudioFunc audioFunc = nullptr;
    TvcProgressFunc progress = nullptr;
    TvcErrorFunc error = nullptr;

    std::string videoFile;
    std::string audioFile;
    bool ntsc = true;
    int aspectCode = TVC_ASPECT_4_3;
    int videoBitRate = TVC_DVD_VIDEO_RATE_DEFAULT;
    int sampleRate = 48000;
    int channels = 2;

    // Set by TvcAbort from any thread, cleared when a conversion starts.
    std::atomic<bool> abortRequested{false};
    std::atomic<bool> busy{false};
    // Progress of the running or last conversion; read by the time estimates, possibly on another thread.
    std::atomic<int64_t> framesDone{0};
    std::atomic<int64_t> samplesDone{0};
    std::atomic<int64_t> startNs{0};
    std::atomic<int64_t> endNs{0};  // 0 while running or before the first run
};

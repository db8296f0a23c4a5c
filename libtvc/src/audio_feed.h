// Sound from the caller's sound sources, one after the other, resampled to the output format.
#pragma once

#include <string>

#include "av_types.h"
#include "decode_loop.h"
#include "run_hooks.h"

struct TvcConverter;

namespace tvc {

class AudioFeed {
  public:
    AudioFeed(TvcConverter& converter, RunHooks& hooks, int sampleRate, int channels);
    // Reads until at least `count` samples wait (or the sources are done); returns how many wait.
    int fill(int count);
    // Takes `count` samples as planar float into `dst`, silence where the sources gave none.
    void take(float* const* dst, int count);

  private:
    bool openNextSource();
    bool openFile(const std::string& path);
    bool readSome();  // false when the current file is done
    void convert(const AVFrame* frame);
    void finishFile(bool endedCleanly);
    void closeSource();

    TvcConverter& converter_;
    RunHooks& hooks_;
    int sampleRate_;
    AVChannelLayout layout_{};
    FifoPtr fifo_;
    int index_ = 0;
    bool sourcesDone_ = false;

    DecodeLoop file_;
    SwrPtr resampler_;
    FramePtr frame_;
    int64_t samplesRead_ = 0;
};

}  // namespace tvc

// Pictures from the caller's video sources, one after the other, placed on one time line.
#pragma once

#include <string>

#include "av_types.h"
#include "decode_loop.h"
#include "run_hooks.h"

struct TvcConverter;

namespace tvc {

struct SourcePicture {
    const AVFrame* frame = nullptr;
    AVRational sar{1, 1};
    double time = 0;              // seconds from the start of the output
    bool sameAsPrevious = false;  // identical pixels to the picture before it in the same input
};

class VideoFeed {
  public:
    VideoFeed(TvcConverter& converter, RunHooks& hooks);
    // The next picture (valid until the next call), or false when every source is done.
    bool next(SourcePicture& out);
    // Where the time line ends: the end of the last source finished so far.
    double endTime() const { return base_; }

  private:
    bool openNextSource();
    bool openFile(const std::string& path);
    bool nextFromFile(SourcePicture& out);
    void finishFile(bool endedCleanly);
    void closeSource();

    TvcConverter& converter_;
    RunHooks& hooks_;
    int index_ = 0;
    bool sourcesDone_ = false;
    double base_ = 0;  // start of the current source on the output time line

    enum class Kind { None, File, Still } kind_ = Kind::None;
    double rate_ = 0;  // caller's frame rate for the source, 0 when not set

    // Still picture
    FramePtr still_;
    bool stillShown_ = false;

    // File
    DecodeLoop file_;
    FramePtr frame_, previous_;
    int64_t picturesOut_ = 0;
    int64_t firstPts_ = AV_NOPTS_VALUE;
    double lastTime_ = 0;
    double frameDuration_ = 1.0 / 25;
    double maxTime_ = 0;  // latest believable picture time in the current file
};

}  // namespace tvc

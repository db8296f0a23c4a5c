// Opening input files and counting their frames and samples.
#pragma once

#include <cstdint>
#include <string>

#include "av_types.h"

namespace tvc {

// Opens a regular file as media (never a device, pipe or network address) and reads its stream
// information. Returns null and fills whyNot when it cannot.
InputPtr OpenMediaFile(const std::string& path, std::string& whyNot);

// Opens a decoder for one stream of input (on all cores when threaded) and has the demuxer drop the
// other streams' packets. Returns null and fills whyNot when the decoder cannot be opened.
CodecPtr OpenStreamDecoder(AVFormatContext* input, int stream, const AVCodec* codec, bool threaded,
                           std::string& whyNot);

// The frames a video stream holds by its header (or, lacking that, its duration and rate).
int64_t NominalFrameCount(const AVFormatContext* input, int streamIndex);
// The samples per channel a sound stream holds, at its own rate.
int64_t NominalSampleCount(const AVFormatContext* input, int streamIndex);

struct MediaCounts {
    int64_t frames = 0;
    int64_t samples = 0;
};
MediaCounts CountMediaFile(const std::string& path);

}  // namespace tvc

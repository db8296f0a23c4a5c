// FFmpeg's decoding sequence for one stream of one input file, shared by the video and sound feeds.
#pragma once

#include <cstdint>
#include <string>

#include "av_types.h"
#include "run_hooks.h"

namespace tvc {

// How a feed's decoding problems are told, and what its packets count as.
struct DecodeKind {
    int errorCode;             // of every problem reported
    const char* cannotDecode;  // "cannot decode its sound": the decoder gave up
    const char* damaged;       // "damaged sound": a packet the decoder refused
    bool packetIsFrame;  // every packet of the stream is one video frame read (RunHooks::videoFrameRead)
};

// Reads packets of one stream, sends them to its decoder and receives the frames that come out, flushing
// the decoder with an empty packet at the end of the file. A read error or a damaged packet is reported
// once per file and decoding goes on with what the decoder still gives.
class DecodeLoop {
  public:
    DecodeLoop(RunHooks& hooks, const DecodeKind& kind);

    // Decodes stream of input through decoder from its start; path names the file in messages.
    void start(std::string path, InputPtr input, CodecPtr decoder, int stream);
    // Closes the decoder and the file.
    void close();
    bool active() const { return input_ != nullptr; }

    enum class Result {
        Frame,   // frame holds the next decoded frame
        Ended,   // the decoder has given everything, the file was read to its end or a read failed
        Failed,  // the decoder gave up (reported)
    };
    Result next(AVFrame* frame);

    AVFormatContext* input() const { return input_.get(); }
    int stream() const { return stream_; }
    const AVStream* avStream() const { return input_->streams[stream_]; }
    const std::string& path() const { return path_; }
    // Packets of the stream read so far, empty ones included.
    int64_t packetsRead() const { return packetsRead_; }

  private:
    RunHooks& hooks_;
    DecodeKind kind_;
    PacketPtr packet_;
    std::string path_;
    InputPtr input_;
    CodecPtr decoder_;
    int stream_ = -1;
    bool flushed_ = false;
    bool errorSeen_ = false;
    int64_t packetsRead_ = 0;
};

}  // namespace tvc

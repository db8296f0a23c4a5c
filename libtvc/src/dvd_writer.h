// Encodes DVD-Video MPEG-2 and AC-3 and multiplexes them into an MPEG-2 program stream.
#pragma once

#include <string>

#include "av_types.h"
#include "tvc.h"

namespace tvc {

struct DvdFormat {
    bool ntsc = true;
    int aspectCode = 2;                             // MPEG-2 aspect_ratio_information: 2 = 4:3, 3 = 16:9
    int videoBitRate = TVC_DVD_VIDEO_RATE_DEFAULT;  // average, bits per second
    int sampleRate = 48000;
    int channels = 2;

    int width() const { return 720; }
    int height() const { return ntsc ? 480 : 576; }
    AVRational frameRate() const { return ntsc ? AVRational{30000, 1001} : AVRational{25, 1}; }
    AVRational displayAspect() const { return aspectCode == 3 ? AVRational{16, 9} : AVRational{4, 3}; }
    int gopSize() const { return ntsc ? 18 : 15; }
};

class DvdWriter {
  public:
    // Creates the file; throws Error(TVC_ERR_OUTPUT) when it cannot be written.
    DvdWriter(const std::string& path, const DvdFormat& format);
    // Without finish() the unfinished file is removed.
    ~DvdWriter();
    DvdWriter(const DvdWriter&) = delete;
    DvdWriter& operator=(const DvdWriter&) = delete;

    // A frame to draw the next picture into (yuv420p at the output size).
    FramePtr makeVideoFrame() const;
    // Encodes the frame as picture number `index` (the frame itself is not changed).
    void writeVideo(AVFrame& frame, int64_t index);
    int audioFrameSize() const { return audio_->frame_size; }
    // Encodes one frame of audioFrameSize() planar float samples.
    void writeAudio(AVFrame& frame);
    int64_t audioSamplesWritten() const { return audioSamples_; }
    void finish();

  private:
    void open(const DvdFormat& format);
    void drain(AVCodecContext* codec, AVStream* stream);
    void closeFile();

    std::string path_;
    AVFormatContext* output_ = nullptr;
    CodecPtr video_, audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    PacketPtr packet_;
    int64_t audioSamples_ = 0;
    bool created_ = false;
    bool finished_ = false;
};

}  // namespace tvc

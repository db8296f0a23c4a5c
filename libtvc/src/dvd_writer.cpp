/*
 * Sets up an MPEG-2 video encoder and an AC-3 audio encoder for DVD-Video, adds a stream for each
 * to the dvd program-stream multiplexer and writes its header during construction. Each writeVideo
 * or writeAudio call sends one frame, then drains every packet the encoder has ready into the
 * interleaving multiplexer. finish() flushes both encoders, writes the trailer and closes the
 * file. The file is deleted when construction fails after creating it, or when the writer is
 * destroyed without a completed finish().
 */
#include "dvd_writer.h"

#include <unistd.h>

#include "tvc.h"
#include "tvc_error.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace tvc {

namespace {

// DVD-Video limits: the program stream may carry at most 10.08 Mbit/s, video peaks at 9.8 Mbit/s; we keep
// video below 9 Mbit/s so that AC-3 and the pack overhead always fit. The VBV buffer is MPEG-2 MP@ML's.
constexpr int64_t kVideoMaxRate = TVC_DVD_VIDEO_PEAK_RATE;
constexpr int kVbvBuffer = 224 * 1024 * 8;
constexpr int kMuxRate = 10080000;
// DVD sectors hold 2048 bytes, so each pack fills one sector.
constexpr int kPackSize = 2048;

}  // namespace

// A throwing constructor never runs the destructor, so cleanup happens here: the context is freed,
// and the file is removed only if avio_open had already created it.
DvdWriter::DvdWriter(const std::string& path, const DvdFormat& format) : path_(path), packet_(MakePacket()) {
    try {
        open(format);
    } catch (...) {
        closeFile();
        if (created_)
            unlink(path_.c_str());
        throw;
    }
}

void DvdWriter::open(const DvdFormat& format) {
    // The dvd muxer is chosen by name, and no file is named here because avio_open opens it later.
    int rc = avformat_alloc_output_context2(&output_, nullptr, "dvd", nullptr);
    if (rc < 0 || !output_)
        throw Error(TVC_ERR_INTERNAL, "the DVD multiplexer is missing");

    const AVCodec* mpeg2 = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    const AVCodec* ac3 = avcodec_find_encoder(AV_CODEC_ID_AC3);
    if (!mpeg2 || !ac3)
        throw Error(TVC_ERR_INTERNAL, "the MPEG-2 or AC-3 encoder is missing");

    // CodecPtr owns each context from here, so any later throw frees both.
    video_.reset(avcodec_alloc_context3(mpeg2));
    audio_.reset(avcodec_alloc_context3(ac3));
    if (!video_ || !audio_)
        throw std::bad_alloc();

    AVCodecContext* v = video_.get();
    v->width = format.width();
    v->height = format.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->framerate = format.frameRate();
    v->time_base = av_inv_q(format.frameRate());
    // The pixel aspect that makes the frame show at the display aspect; the encoder turns it into the
    // sequence header's aspect code.
    const AVRational dar = format.displayAspect();
    // Pixel aspect = DAR × height / width, e.g. NTSC 4:3 gives 4·480 / (3·720) = 8/9 and PAL 16:9
    // gives 16·576 / (9·720) = 64/45.
    av_reduce(&v->sample_aspect_ratio.num, &v->sample_aspect_ratio.den, int64_t(dar.num) * v->height,
              int64_t(dar.den) * v->width, 1 << 16);
    v->gop_size = format.gopSize();
    v->max_b_frames = 2;
    v->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    v->bit_rate = format.videoBitRate;
    // A peak rate with a buffer size makes the encoder keep a buffer-constrained variable rate; a
    // minimum of 0 lets still pictures spend almost nothing.
    v->rc_max_rate = kVideoMaxRate;
    v->rc_min_rate = 0;
    v->rc_buffer_size = kVbvBuffer;
    // The buffer starts three quarters full: 1835008 × 3 / 4 = 1376256 bits.
    v->rc_initial_buffer_occupancy = kVbvBuffer * 3 / 4;
    v->qmin = 2;
    v->qmax = 31;
    // Measured on slide recordings: B-frames halve the bits of still slides; rate-distortion macroblock
    // decisions and trellis cost three times the time for no better picture.
    v->mb_decision = FF_MB_DECISION_SIMPLE;
    // The colour tags follow the system: SMPTE 170M for NTSC, BT.470BG and gamma 2.8 for PAL.
    v->color_primaries = format.ntsc ? AVCOL_PRI_SMPTE170M : AVCOL_PRI_BT470BG;
    v->color_trc = format.ntsc ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_GAMMA28;
    v->colorspace = format.ntsc ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT470BG;
    v->color_range = AVCOL_RANGE_MPEG;
    // A thread count of 0 lets the encoder choose; slice threading splits each picture and adds no
    // frame delay.
    v->thread_count = 0;
    v->thread_type = FF_THREAD_SLICE;
    av_opt_set_int(v->priv_data, "intra_vlc", 1, 0);
    av_opt_set(v->priv_data, "mpv_flags", "+strict_gop", 0);
    // Closed GOPs need fixed GOP boundaries: no scene-cut I-frames.
    av_opt_set_int(v, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(v, mpeg2, nullptr);
    if (rc < 0)
        throw Error(TVC_ERR_ENCODE, "cannot open the MPEG-2 encoder: " + AvErrorText(rc));

    AVCodecContext* a = audio_.get();
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = format.sampleRate;
    av_channel_layout_default(&a->ch_layout, format.channels);
    // Mono gets half the stereo AC-3 rate.
    a->bit_rate = format.channels == 1 ? TVC_DVD_AUDIO_RATE / 2 : TVC_DVD_AUDIO_RATE;
    a->time_base = AVRational{1, format.sampleRate};
    rc = avcodec_open2(a, ac3, nullptr);
    if (rc < 0)
        throw Error(TVC_ERR_ENCODE, "cannot open the AC-3 encoder: " + AvErrorText(rc));

    videoStream_ = avformat_new_stream(output_, nullptr);
    audioStream_ = avformat_new_stream(output_, nullptr);
    if (!videoStream_ || !audioStream_)
        throw std::bad_alloc();
    // The stream parameters are copied after both encoders are open, so they carry what the
    // encoders settled on.
    avcodec_parameters_from_context(videoStream_->codecpar, v);
    avcodec_parameters_from_context(audioStream_->codecpar, a);
    videoStream_->time_base = v->time_base;
    videoStream_->sample_aspect_ratio = v->sample_aspect_ratio;
    audioStream_->time_base = a->time_base;
    // The encoder's buffer figures let the multiplexer schedule packs within the decoder's buffer.
    if (AVCPBProperties* props = reinterpret_cast<AVCPBProperties*>(
            av_stream_new_side_data(videoStream_, AV_PKT_DATA_CPB_PROPERTIES, sizeof(AVCPBProperties)))) {
        *props = AVCPBProperties{};
        props->max_bitrate = kVideoMaxRate;
        props->avg_bitrate = format.videoBitRate;
        props->buffer_size = kVbvBuffer;
        // UINT64_MAX marks the VBV delay as unknown.
        props->vbv_delay = UINT64_MAX;
    }

    output_->packet_size = kPackSize;
    // max_delay is in microseconds: 700000, i.e. 0.7 s.
    output_->max_delay = int(0.7 * AV_TIME_BASE);
    av_opt_set_int(output_->priv_data, "muxrate", kMuxRate, 0);

    // The "file:" prefix keeps a name from being read as a protocol or URL.
    const std::string url = "file:" + path_;
    rc = avio_open(&output_->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0)
        throw Error(TVC_ERR_OUTPUT, "cannot write " + path_ + ": " + AvErrorText(rc));
    // From here on, a failure deletes the file.
    created_ = true;
    rc = avformat_write_header(output_, nullptr);
    if (rc < 0)
        throw Error(TVC_ERR_OUTPUT, "cannot write " + path_ + ": " + AvErrorText(rc));
}

DvdWriter::~DvdWriter() {
    closeFile();
    if (!finished_ && created_)
        unlink(path_.c_str());
}

void DvdWriter::closeFile() {
    // Returns at once when there is no context, so calling it again does no harm.
    if (!output_)
        return;
    if (output_->pb)
        avio_closep(&output_->pb);
    avformat_free_context(output_);
    output_ = nullptr;
}

FramePtr DvdWriter::makeVideoFrame() const {
    FramePtr f = MakeFrame();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = video_->width;
    f->height = video_->height;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        throw std::bad_alloc();
    return f;
}

void DvdWriter::writeVideo(AVFrame& frame, int64_t index) {
    // pts counts pictures in the encoder's 1/fps time base; pict_type is cleared so the encoder
    // chooses I, P or B itself.
    frame.pts = index;
    frame.pict_type = AV_PICTURE_TYPE_NONE;
    int rc = avcodec_send_frame(video_.get(), &frame);
    if (rc < 0)
        throw Error(TVC_ERR_ENCODE, "MPEG-2 encoding failed: " + AvErrorText(rc));
    drain(video_.get(), videoStream_);
}

void DvdWriter::writeAudio(AVFrame& frame) {
    // Audio pts counts samples already written, so the third 1536-sample frame gets pts 3072.
    frame.pts = audioSamples_;
    audioSamples_ += frame.nb_samples;
    int rc = avcodec_send_frame(audio_.get(), &frame);
    if (rc < 0)
        throw Error(TVC_ERR_ENCODE, "AC-3 encoding failed: " + AvErrorText(rc));
    drain(audio_.get(), audioStream_);
}

void DvdWriter::drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        int rc = avcodec_receive_packet(codec, packet_.get());
        // EAGAIN means the encoder wants more input and EOF that it is fully flushed; either ends
        // draining normally.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw Error(TVC_ERR_ENCODE, "encoding failed: " + AvErrorText(rc));
        // Timestamps are rescaled because writing the header may set a different time base on the
        // stream than the encoder's.
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        rc = av_interleaved_write_frame(output_, packet_.get());
        if (rc < 0)
            throw Error(TVC_ERR_OUTPUT, "cannot write " + path_ + ": " + AvErrorText(rc));
    }
}

void DvdWriter::finish() {
    // A null frame flushes each encoder; both are drained before the trailer writes out what the
    // interleaver still holds.
    avcodec_send_frame(video_.get(), nullptr);
    drain(video_.get(), videoStream_);
    avcodec_send_frame(audio_.get(), nullptr);
    drain(audio_.get(), audioStream_);
    int rc = av_write_trailer(output_);
    if (rc < 0)
        throw Error(TVC_ERR_OUTPUT, "cannot finish " + path_ + ": " + AvErrorText(rc));
    // Closing is checked too, because buffered data is written on close; only a successful close
    // keeps the file.
    rc = avio_closep(&output_->pb);
    if (rc < 0)
        throw Error(TVC_ERR_OUTPUT, "cannot finish " + path_ + ": " + AvErrorText(rc));
    finished_ = true;
}

}  // namespace tvc

/*
 * Builds the compressor for a video stream from its FourCC: MsVideo1Encoder, a pass-through writer
 * for uncompressed frames, or a wrapper around a libavcodec encoder. Each compressor builds its
 * stream format once, in its constructor. The caller then feeds frames to compress and calls
 * finish at the end, collecting samples from both. The libavcodec wrapper flips the bottom-up
 * rows, converts pixels with swscale when the encoder wants another format, and drains every ready
 * packet after each frame.
 */
#include "video_compressor.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "avi_format.h"
#include "msvideo1_encoder.h"

namespace slidora::framecap {

namespace {

// Deleters for unique_ptr, so the libav objects are freed on every exit from the constructor,
// including a throw after partial setup.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Frames stored as they are grabbed.
class UncompressedWriter : public VideoCompressor {
  public:
    explicit UncompressedWriter(const CompressorSettings& s) : settings_(s) {
        if (s.bitCount != 8 && s.bitCount != 16 && s.bitCount != 32)
            throw CodecError("unsupported frame format");
        // An 8-bit format carries 256 four-byte colour entries (1024 bytes), here all zero.
        std::vector<uint8_t> table(s.bitCount == 8 ? 1024 : 0, 0);
        format_ = MakeBitmapFormat(s.width, s.height, uint16_t(s.bitCount), 0,
                                   uint32_t(DibStride(s.width, s.bitCount) * size_t(s.height)), table);
    }
    const std::vector<uint8_t>& format() const override { return format_; }
    void compress(const RawFrame& f, std::vector<CompressedSample>& out) override {
        CompressedSample sample;
        sample.key = true;
        // Example: width 100 at 16 bits gives (1600 + 31) / 32 = 50 words, so the stride is 200
        // bytes. Every sample is a whole frame and so is marked key.
        const size_t n = DibStride(f.width, f.bitCount) * size_t(f.height);
        sample.data.assign(f.bits, f.bits + n);
        out.push_back(std::move(sample));
    }
    void finish(std::vector<CompressedSample>&) override {}
    bool keepsPalette() const override { return settings_.bitCount == 8; }

  private:
    CompressorSettings settings_;
    std::vector<uint8_t> format_;
};

// A libavcodec encoder fed frames converted to its pixel format.
class LibavCompressor : public VideoCompressor {
  public:
    LibavCompressor(const CompressorSettings& s, const char* encoderName, uint32_t aviTag, uint16_t bitCount)
        : settings_(s) {
        const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
        if (!codec)
            throw CodecError(std::string("encoder not available: ") + encoderName);
        context_.reset(avcodec_alloc_context3(codec));
        if (!context_)
            throw CodecError("out of memory");
        AVCodecContext* c = context_.get();
        inputFormat_ = s.bitCount == 32   ? AV_PIX_FMT_BGR0
                       : s.bitCount == 16 ? AV_PIX_FMT_RGB555LE
                       : s.bitCount == 8  ? AV_PIX_FMT_PAL8
                                          : AV_PIX_FMT_NONE;
        if (inputFormat_ == AV_PIX_FMT_NONE)
            throw CodecError("unsupported frame format");
        // When the encoder lists its formats, the one that loses least from the input is picked,
        // and the scaler below converts to it.
        c->pix_fmt = codec->pix_fmts
                         ? avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, inputFormat_, 0, nullptr)
                         : inputFormat_;
        c->width = s.width;
        c->height = s.height;
        // The time base is the reciprocal of the frame rate: at 5/1 frames per second, one pts
        // step is 1/5 s, so pts simply counts frames.
        c->time_base = AVRational{int(s.rateDen), int(s.rateNum)};
        c->framerate = AVRational{int(s.rateNum), int(s.rateDen)};
        c->gop_size = s.keyFrameRate > 0 ? s.keyFrameRate : 600;
        // No B-frames, so the encoder does not reorder frames and the samples keep frame order.
        c->max_b_frames = 0;
        c->thread_count = 2;
        if (codec->id == AV_CODEC_ID_H264) {
            av_opt_set(c->priv_data, "preset", "ultrafast", 0);
            av_opt_set(c->priv_data, "tune", "zerolatency", 0);
            av_opt_set(c->priv_data, "x264-params", "log=-1", 0);  // a library does not print
            // Lossless unless a quality below the maximum asks for less.
            const int qp = s.quality < 0 ? 0 : (10000 - s.quality) * 40 / 10000;
            av_opt_set_int(c->priv_data, "qp", qp, 0);
        } else if (codec->id == AV_CODEC_ID_MJPEG) {
            if (s.dataRate > 0 && s.quality < 0) {
                // Kilobytes per second become bits per second: 100 gives 819200.
                c->bit_rate = int64_t(s.dataRate) * 1024 * 8;
            } else {
                // Quality 10000 maps to qscale 1 (31 - 30) and quality 0 to 31. FF_QP2LAMBDA turns
                // the qscale into the lambda units that global_quality uses.
                const int q = s.quality < 0 ? 3 : 31 - s.quality * 30 / 10000;
                c->flags |= AV_CODEC_FLAG_QSCALE;
                c->global_quality = q * FF_QP2LAMBDA;
            }
            c->color_range = AVCOL_RANGE_JPEG;
        }
        const int opened = avcodec_open2(c, codec, nullptr);
        if (opened < 0)
            throw CodecError(std::string(encoderName) + " cannot compress these frames: " + AvError(opened));
        std::vector<uint8_t> extra;
        if (c->extradata_size > 0)
            extra.assign(c->extradata, c->extradata + c->extradata_size);
        // The image size is width x height x bitCount / 8: 640 x 480 at 24 bits gives 921600.
        format_ = MakeBitmapFormat(s.width, s.height, bitCount, aviTag,
                                   uint32_t(s.width * s.height * bitCount / 8));
        if (!extra.empty()) {
            format_.insert(format_.end(), extra.begin(), extra.end());
            // The leading 32-bit field is rewritten to the grown length, so it also counts the
            // appended codec data.
            SetLE32(format_.data(), uint32_t(format_.size()));
        }
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_)
            throw CodecError("out of memory");
        frame_->format = c->pix_fmt;
        frame_->width = s.width;
        frame_->height = s.height;
        if (av_frame_get_buffer(frame_.get(), 0) < 0)
            throw CodecError("out of memory");
        if (c->pix_fmt != inputFormat_) {
            // Full-range ("J") formats are their plain twins with the range set, which swscale prefers.
            const bool fullRange = c->pix_fmt == AV_PIX_FMT_YUVJ420P;
            // Input and output have the same size, so the scaler only converts pixels, and point
            // sampling does no filtering.
            scaler_.reset(sws_getContext(s.width, s.height, inputFormat_, s.width, s.height,
                                         fullRange ? AV_PIX_FMT_YUV420P : c->pix_fmt, SWS_POINT, nullptr,
                                         nullptr, nullptr));
            if (!scaler_)
                throw CodecError("no conversion to the encoder's pixel format");
            if (fullRange) {
                const int* table = sws_getCoefficients(SWS_CS_ITU601);
                // Marks both sides as full range, with brightness 0 and contrast and saturation at
                // 1.0 (1 << 16 in 16.16 fixed point), so the plain YUV420P output holds JPEG-range
                // values.
                sws_setColorspaceDetails(scaler_.get(), table, 1, table, 1, 0, 1 << 16, 1 << 16);
            }
        }
    }

    const std::vector<uint8_t>& format() const override { return format_; }

    void compress(const RawFrame& f, std::vector<CompressedSample>& out) override {
        if (f.width != settings_.width || f.height != settings_.height)
            throw CodecError("frame size changed");
        // The encoder may still hold a reference to the buffer from the last frame. This call
        // gives the frame a buffer of its own before it is overwritten.
        if (av_frame_make_writable(frame_.get()) < 0)
            throw CodecError("out of memory");
        const int stride = int(DibStride(f.width, f.bitCount));
        // Bottom-up rows: start at the last row and walk backwards.
        const uint8_t* src[4] = {f.bits + size_t(stride) * size_t(f.height - 1), nullptr, nullptr, nullptr};
        // A negative stride starting at the last row reads the bottom-up DIB top-down.
        int srcStride[4] = {-stride, 0, 0, 0};
        uint32_t palette[256] = {};
        if (f.bitCount == 8) {
            for (uint32_t i = 0; i < f.colors && i < 256 && f.colorTable; ++i) {
                const uint8_t* q = f.colorTable + 4 * i;
                // RGBQUAD bytes are blue, green, red and reserved. They are packed as opaque
                // 0xAARRGGBB words, the PAL8 palette layout, and entries past colors stay 0.
                palette[i] = 0xff000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            }
            src[1] = reinterpret_cast<const uint8_t*>(palette);
            srcStride[1] = 4;
        }
        if (scaler_) {
            sws_scale(scaler_.get(), src, srcStride, 0, f.height, frame_->data, frame_->linesize);
        } else {
            // Rows are copied one by one because the frame's linesize may differ from the DIB
            // stride.
            for (int y = 0; y < f.height; ++y)
                std::memcpy(frame_->data[0] + size_t(y) * size_t(frame_->linesize[0]),
                            src[0] + ptrdiff_t(y) * srcStride[0], size_t(stride));
            if (f.bitCount == 8)
                std::memcpy(frame_->data[1], palette, sizeof palette);
        }
        frame_->pts = pts_++;
        send(frame_.get(), out);
    }

    void finish(std::vector<CompressedSample>& out) override {
        // A null frame starts the drain, and finished_ keeps a second finish from sending it
        // again.
        if (!finished_)
            send(nullptr, out);
        finished_ = true;
    }

  private:
    void send(AVFrame* frame, std::vector<CompressedSample>& out) {
        int sent = avcodec_send_frame(context_.get(), frame);
        if (sent < 0 && sent != AVERROR_EOF)
            throw CodecError("encoder refused a frame: " + AvError(sent));
        for (;;) {
            const int got = avcodec_receive_packet(context_.get(), packet_.get());
            // EAGAIN means the encoder needs more input and EOF that it is fully drained; either
            // one ends this round.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                throw CodecError("encoder failed: " + AvError(got));
            CompressedSample sample;
            sample.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
            sample.data.assign(packet_->data, packet_->data + packet_->size);
            // Each packet is copied out and unreferenced, so packet_ can take the next one.
            av_packet_unref(packet_.get());
            out.push_back(std::move(sample));
        }
    }

    CompressorSettings settings_;
    std::unique_ptr<AVCodecContext, CodecContextFree> context_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<SwsContext, SwsFree> scaler_;
    AVPixelFormat inputFormat_ = AV_PIX_FMT_NONE;
    std::vector<uint8_t> format_;
    int64_t pts_ = 0;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<VideoCompressor> MakeVideoCompressor(const CompressorSettings& s) {
    if (s.width <= 0 || s.height <= 0)
        throw CodecError("empty frame");
    const uint32_t c = s.codec;
    if (c == MakeFourCC("MSVC") || c == MakeFourCC("CRAM") || c == MakeFourCC("msvc") ||
        c == MakeFourCC("cram"))
        return std::make_unique<MsVideo1Encoder>(s);
    if (c == MakeFourCC("DIB ") || c == 0)
        return std::make_unique<UncompressedWriter>(s);
    if (c == MakeFourCC("ZMBV") || c == MakeFourCC("zmbv"))
        return std::make_unique<LibavCompressor>(s, "zmbv", MakeFourCC("ZMBV"), uint16_t(s.bitCount));
    if (c == MakeFourCC("MJPG") || c == MakeFourCC("mjpg"))
        return std::make_unique<LibavCompressor>(s, "mjpeg", MakeFourCC("MJPG"), 24);
    if (c == MakeFourCC("FFV1") || c == MakeFourCC("ffv1"))
        return std::make_unique<LibavCompressor>(s, "ffv1", MakeFourCC("FFV1"), 32);
    // qvsc is encoded by libx264rgb and written under the H264 tag.
    if (c == MakeFourCC("qvsc") || c == MakeFourCC("QVSC"))
        return std::make_unique<LibavCompressor>(s, "libx264rgb", MakeFourCC("H264"), 24);
    throw CodecError("no compressor for " + FourCCText(c));
}

}  // namespace slidora::framecap

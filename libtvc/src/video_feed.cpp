/*
 * Feeds pictures from the caller's video sources onto one output time line, asking the caller for
 * one source index at a time. next drives a small state machine. With no source open it asks for
 * another. A bitmap is shown once and lasts one frame at its rate. A file is decoded through
 * DecodeLoop, and each picture gets a time in seconds that is clamped against damaged stamps. When
 * a source finishes, base_ moves past it, so the next source starts where it stopped; problems,
 * progress and frame counts go to RunHooks.
 */
#include "video_feed.h"

#include <algorithm>
#include <cstring>

#include "handles.h"
#include "media_info.h"

namespace tvc {

namespace {

const DecodeKind kVideo{TVC_ERR_DECODE, "cannot decode its video", "damaged video frame", true};

// Frames of different format or size never match. Rows are compared only over the bytes the pixels
// use, because the padding up to linesize may differ.
bool SamePixels(const AVFrame& a, const AVFrame& b) {
    if (a.format != b.format || a.width != b.width || a.height != b.height)
        return false;
    const auto format = AVPixelFormat(a.format);
    const int planes = av_pix_fmt_count_planes(format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc)
        return false;
    for (int p = 0; p < planes; ++p) {
        const int bytes = av_image_get_linesize(format, a.width, p);
        // Planes 1 and 2 of a YUV format may be subsampled vertically; e.g. yuv420p at height 577
        // has AV_CEIL_RSHIFT(577,1)=289 chroma rows.
        const int rows = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB)
                             ? AV_CEIL_RSHIFT(a.height, desc->log2_chroma_h)
                             : a.height;
        for (int y = 0; y < rows; ++y)
            if (std::memcmp(a.data[p] + y * a.linesize[p], b.data[p] + y * b.linesize[p], bytes) != 0)
                return false;
    }
    // The palette in data[1] is compared on its own as 256 four-byte entries.
    if (format == AV_PIX_FMT_PAL8 && std::memcmp(a.data[1], b.data[1], 1024) != 0)
        return false;
    return true;
}

}  // namespace

VideoFeed::VideoFeed(TvcConverter& converter, RunHooks& hooks)
    : converter_(converter),
      hooks_(hooks),
      file_(hooks, kVideo),
      frame_(MakeFrame()),
      previous_(MakeFrame()) {}

bool VideoFeed::next(SourcePicture& out) {
    for (;;) {
        if (kind_ == Kind::None && !openNextSource())
            return false;
        if (kind_ == Kind::Still) {
            if (!stillShown_) {
                stillShown_ = true;
                hooks_.videoFrameRead();
                out = SourcePicture{still_.get(), AVRational{1, 1}, base_, false};
                return true;
            }
            // A still takes one frame at its rate on the time line; e.g. 0.5 frames per second
            // keeps it for 2 seconds before the next source starts.
            base_ += 1.0 / rate_;
            closeSource();
            continue;
        }
        // A file that ends or fails is closed, and the loop moves on to the next source instead of
        // returning false.
        if (nextFromFile(out))
            return true;
        closeSource();
    }
}

bool VideoFeed::openNextSource() {
    // Loops because a file that cannot be opened is reported and skipped; only running out of
    // sources, or having no callback, ends the search.
    while (!sourcesDone_) {
        if (!converter_.videoSource) {
            sourcesDone_ = true;
            break;
        }
        TvcSource source;
        // index_ grows on every ask, including for files that fail to open, so no index is asked
        // for twice.
        hooks_.askSource(converter_.videoSource, index_++, source);
        switch (source.answer) {
            case TvcSource::Answer::None:
            case TvcSource::Answer::Finished:
                sourcesDone_ = true;
                break;
            case TvcSource::Answer::Bitmap:
                kind_ = Kind::Still;
                still_ = std::move(source.bitmap);
                stillShown_ = false;
                // A bitmap given no rate lasts one second.
                rate_ = source.framesPerSecond > 0 ? source.framesPerSecond : 1.0;
                return true;
            case TvcSource::Answer::File:
                // A rate of 0 or less for a file means its own time stamps are followed.
                rate_ = source.framesPerSecond;
                if (openFile(source.file))
                    return true;
                break;
        }
    }
    return false;
}

bool VideoFeed::openFile(const std::string& path) {
    std::string whyNot;
    InputPtr input = OpenMediaFile(path, whyNot);
    if (!input) {
        // If the caller lets the problem pass, the file is skipped; otherwise problem throws.
        hooks_.problem(TVC_ERR_OPEN_INPUT, whyNot);
        return false;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
        hooks_.problem(TVC_ERR_NO_VIDEO_STREAM, stream == AVERROR_DECODER_NOT_FOUND
                                                    ? path + ": no decoder for its video"
                                                    : path + " holds no video");
        return false;
    }
    std::string trouble;
    CodecPtr decoder = OpenStreamDecoder(input.get(), stream, codec, true, trouble);
    if (!decoder) {
        hooks_.problem(TVC_ERR_DECODE, path + ": cannot open its video decoder: " + trouble);
        return false;
    }
    const AVStream* st = input->streams[stream];
    AVRational fps = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // The frame duration falls back from the average rate to the base rate and then to 1/25 s; a
    // caller's rate overrides all of them.
    frameDuration_ = fps.num > 0 && fps.den > 0 ? av_q2d(av_inv_q(fps)) : 1.0 / 25;
    if (rate_ > 0)
        frameDuration_ = 1.0 / rate_;
    // A recording's pictures lie within its stated length; without one, no gap beyond an hour is believed.
    double stated = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        stated = st->duration * av_q2d(st->time_base);
    else if (input->duration > 0)
        stated = input->duration / double(AV_TIME_BASE);
    // e.g. a stream stated at 10 s allows picture times up to 11 s.
    maxTime_ = stated > 0 ? stated + 1 : 3600;
    file_.start(path, std::move(input), std::move(decoder), stream);
    picturesOut_ = 0;
    firstPts_ = AV_NOPTS_VALUE;
    // Starts one frame before zero, so the backward clamp in nextFromFile cannot lift the first
    // picture above its own time.
    lastTime_ = -frameDuration_;
    av_frame_unref(previous_.get());
    av_frame_unref(frame_.get());
    kind_ = Kind::File;
    return true;
}

bool VideoFeed::nextFromFile(SourcePicture& out) {
    // The picture handed out last time becomes the one to compare with.
    if (frame_->buf[0]) {
        // av_frame_move_ref expects an empty destination, so the older picture is dropped first.
        av_frame_unref(previous_.get());
        av_frame_move_ref(previous_.get(), frame_.get());
    }
    switch (file_.next(frame_.get())) {
        case DecodeLoop::Result::Frame:
            break;
        case DecodeLoop::Result::Ended:
            finishFile(true);
            return false;
        case DecodeLoop::Result::Failed:
            finishFile(false);
            return false;
    }
    const int64_t pts = frame_->best_effort_timestamp;
    double t;
    // With a caller's rate or no stamp, pictures are spaced by count; otherwise the time counts
    // from the file's first stamp, so a stream that does not start at zero still begins at base_.
    if (rate_ > 0 || pts == AV_NOPTS_VALUE) {
        t = picturesOut_ * frameDuration_;
    } else {
        if (firstPts_ == AV_NOPTS_VALUE)
            firstPts_ = pts;
        t = (pts - firstPts_) * av_q2d(file_.avStream()->time_base);
    }
    // Never run backwards on a damaged time stamp, nor leap far ahead: that would turn into hours of
    // repeated pictures.
    if (t < lastTime_)
        t = lastTime_;
    // The upper clamp applies only when stamps are followed; e.g. with maxTime_ 11 and lastTime_
    // 9, a stamp at 5000 s becomes 11.
    if (rate_ <= 0 && t > maxTime_)
        t = std::max(lastTime_, maxTime_);
    lastTime_ = t;
    ++picturesOut_;
    out.frame = frame_.get();
    out.sar =
        av_guess_sample_aspect_ratio(file_.input(), file_.input()->streams[file_.stream()], frame_.get());
    out.time = base_ + t;
    // A comparison happens only against an earlier picture of this file, because openFile and
    // closeSource empty previous_.
    out.sameAsPrevious = previous_->buf[0] && SamePixels(*frame_, *previous_);
    return true;
}

void VideoFeed::finishFile(bool endedCleanly) {
    const AVStream* st = file_.avStream();
    const int64_t packetsRead = file_.packetsRead();
    // By default the file ends one frame after its last picture.
    double end = lastTime_ + frameDuration_;
    bool truncated = false;
    // Only a clean end can be reported as early, and only when the header gives a frame count,
    // which is compared with the packets read.
    if (endedCleanly && st->nb_frames > 0 && packetsRead < st->nb_frames) {
        truncated = true;
        hooks_.problem(TVC_ERR_TRUNCATED, file_.path() + " ends early: " + std::to_string(packetsRead) +
                                              " of " + std::to_string(st->nb_frames) + " frames");
    }
    if (endedCleanly && !truncated) {
        // Trailing empty chunks (a still screen) still last their time.
        if (rate_ <= 0 && st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            const double start =
                st->start_time != AV_NOPTS_VALUE ? st->start_time * av_q2d(st->time_base) : 0;
            const double first = firstPts_ != AV_NOPTS_VALUE ? firstPts_ * av_q2d(st->time_base) : start;
            // Measured from the first picture's time; e.g. start 0, a first stamp at 0.5 s and a
            // duration of 10 s give 9.5 s, which outlasts a last picture at 8 s plus one frame.
            const double streamEnd = st->duration * av_q2d(st->time_base) + start - first;
            if (streamEnd > end)
                end = streamEnd;
        }
        // Reports the frames the header counts beyond the packets read.
        hooks_.topUpFrames(NominalFrameCount(file_.input(), file_.stream()) - packetsRead);
    }
    // A file that gave no pictures takes no time on the line.
    if (picturesOut_ > 0)
        base_ += end;
}

// Back to None, so the next call to next asks for another source.
void VideoFeed::closeSource() {
    kind_ = Kind::None;
    still_.reset();
    av_frame_unref(frame_.get());
    av_frame_unref(previous_.get());
    file_.close();
}

}  // namespace tvc

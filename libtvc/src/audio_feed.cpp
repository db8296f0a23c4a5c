/*
 * Feeds one continuous stream of output-format sound from the caller's audio source callback. Each
 * source file is decoded through a DecodeLoop, resampled to planar float at the configured rate
 * and channel layout, and queued in a FIFO. `fill` tops the FIFO up to a requested count, opening
 * the next source whenever none is active. `take` then drains that count and pads with silence
 * once the sources run out, so callers call `fill` before `take`. The resampler belongs to one
 * file and is dropped whenever a file opens or closes.
 */
#include "audio_feed.h"

#include <algorithm>
#include <cstring>

#include "handles.h"
#include "media_info.h"

namespace tvc {
namespace {

// Tells the DecodeLoop how to report trouble while decoding sound.
const DecodeKind kSound{TVC_ERR_AUDIO_INPUT, "cannot decode its sound", "damaged sound", false};

}  // namespace

AudioFeed::AudioFeed(TvcConverter& converter, RunHooks& hooks, int sampleRate, int channels)
    : converter_(converter),
      hooks_(hooks),
      sampleRate_(sampleRate),
      file_(hooks, kSound),
      frame_(MakeFrame()) {
    // The output layout is the default layout for the channel count; the FIFO starts with room for
    // 4096 samples and grows as samples are written.
    av_channel_layout_default(&layout_, channels);
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, 4096));
    if (!fifo_)
        throw std::bad_alloc();
}

int AudioFeed::fill(int count) {
    // Stops short of `count` only when no source opens, so the caller may get fewer samples than
    // it asked for.
    while (av_audio_fifo_size(fifo_.get()) < count) {
        if (!file_.active()) {
            if (!openNextSource())
                break;
            continue;
        }
        if (!readSome())
            closeSource();
    }
    return av_audio_fifo_size(fifo_.get());
}

void AudioFeed::take(float* const* dst, int count) {
    // With 1024 asked and 300 waiting, 300 are read and the last 724 of each channel are zeroed.
    const int have = std::min(count, av_audio_fifo_size(fifo_.get()));
    if (have > 0)
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(const_cast<float**>(dst)), have);
    for (int c = 0; c < layout_.nb_channels; ++c)
        std::fill(dst[c] + have, dst[c] + count, 0.0f);
}

bool AudioFeed::openNextSource() {
    // Keeps asking, with a new index each time, until a file opens or the sources end; a picture
    // or a file that fails to open only reports a problem and moves on.
    while (!sourcesDone_) {
        if (!converter_.audioSource) {
            sourcesDone_ = true;
            break;
        }
        TvcSource source;
        source.forAudio = true;
        hooks_.askSource(converter_.audioSource, index_++, source);
        switch (source.answer) {
            case TvcSource::Answer::None:
            case TvcSource::Answer::Finished:
                sourcesDone_ = true;
                break;
            case TvcSource::Answer::Bitmap:
                hooks_.problem(TVC_ERR_AUDIO_INPUT, "a picture cannot be a sound input");
                break;
            case TvcSource::Answer::File:
                if (openFile(source.file))
                    return true;
                break;
        }
    }
    return false;
}

bool AudioFeed::openFile(const std::string& path) {
    std::string whyNot;
    InputPtr input = OpenMediaFile(path, whyNot);
    if (!input) {
        hooks_.problem(TVC_ERR_AUDIO_INPUT, whyNot);
        return false;
    }
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // Checked before the general failure test, since a missing sound stream is a normal result.
    if (stream == AVERROR_STREAM_NOT_FOUND)
        return false;  // a silent recording: silence, not an error
    if (stream < 0 || !codec) {
        hooks_.problem(TVC_ERR_AUDIO_INPUT, path + ": no decoder for its sound");
        return false;
    }
    std::string trouble;
    CodecPtr decoder = OpenStreamDecoder(input.get(), stream, codec, false, trouble);
    if (!decoder) {
        hooks_.problem(TVC_ERR_AUDIO_INPUT, path + ": cannot open its sound decoder: " + trouble);
        return false;
    }
    file_.start(path, std::move(input), std::move(decoder), stream);
    // Each file starts with its own count and a fresh resampler, since its format may differ from
    // the last one.
    samplesRead_ = 0;
    resampler_.reset();
    return true;
}

bool AudioFeed::readSome() {
    switch (file_.next(frame_.get())) {
        case DecodeLoop::Result::Frame:
            samplesRead_ += frame_->nb_samples;
            hooks_.audioSamplesRead(frame_->nb_samples);
            convert(frame_.get());
            av_frame_unref(frame_.get());
            return true;
        case DecodeLoop::Result::Ended:
            // A null frame flushes the samples the resampler still holds before the file is
            // finished.
            convert(nullptr);
            finishFile(true);
            return false;
        case DecodeLoop::Result::Failed:
            break;
    }
    finishFile(false);
    return false;
}

void AudioFeed::convert(const AVFrame* frame) {
    // The resampler is built from the first frame of each file; an unspecified or empty layout
    // becomes the default layout for at least one channel.
    if (!resampler_) {
        if (!frame)
            return;
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &layout_, AV_SAMPLE_FMT_FLTP, sampleRate_, &in,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        resampler_.reset(raw);
        if (rc < 0 || swr_init(raw) < 0) {
            // Dropping the resampler makes the next frame try to build it again.
            resampler_.reset();
            hooks_.problem(TVC_ERR_AUDIO_INPUT, file_.path() + ": cannot resample its sound");
            return;
        }
    }
    const int inSamples = frame ? frame->nb_samples : 0;
    // Room for the new input plus whatever the resampler already buffers.
    const int room = swr_get_out_samples(resampler_.get(), inSamples);
    if (room <= 0)
        return;
    FramePtr out = MakeFrame();
    out->format = AV_SAMPLE_FMT_FLTP;
    out->nb_samples = room;
    av_channel_layout_copy(&out->ch_layout, &layout_);
    if (av_frame_get_buffer(out.get(), 0) < 0)
        throw std::bad_alloc();
    const int made =
        swr_convert(resampler_.get(), out->data, room,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (made > 0)
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out->data), made);
}

void AudioFeed::finishFile(bool endedCleanly) {
    // Reports the gap between the file's nominal sample count and what was decoded: 48000 nominal
    // against 47800 read gives 200, and a file that decoded more gives a negative gap.
    if (endedCleanly)
        hooks_.topUpSamples(NominalSampleCount(file_.input(), file_.stream()) - samplesRead_);
}

void AudioFeed::closeSource() {
    // The resampler is dropped before the file closes, so none outlives the file it was built for.
    resampler_.reset();
    file_.close();
}

}  // namespace tvc

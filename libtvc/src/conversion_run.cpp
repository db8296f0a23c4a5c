/*
 * Drives one conversion: checks the output names, opens a DvdWriter with the video and sound
 * feeds, then turns each source picture into as many fixed-rate output pictures as its time span
 * covers, writing sound in encoder-sized blocks after every picture. The feeds report back through
 * the RunHooks overrides, which bump the converter's atomic counters, send progress and poll the
 * abort flag. Every error goes through reply(), which keeps the first code and text and lets the
 * error callback choose to go on. A Stopped exception ends the run without a second report, and
 * run() reports any other exception once.
 */
#include "conversion_run.h"

#include <cmath>

#include "audio_feed.h"
#include "bitmap.h"
#include "handles.h"
#include "picture_fitter.h"
#include "video_feed.h"

namespace tvc {

namespace {

// An error already handed to the error callback, now ending the conversion.
class Stopped : public Error {
  public:
    using Error::Error;
};

}  // namespace

// The settings are copied once, so the writer, the fitter and all the time arithmetic below use
// one format for the whole run.
ConversionRun::ConversionRun(TvcConverter& converter) : converter_(converter) {
    format_.ntsc = converter.ntsc;
    format_.aspectCode = converter.aspectCode;
    format_.videoBitRate = converter.videoBitRate;
    format_.sampleRate = converter.sampleRate;
    format_.channels = converter.channels;
}

int ConversionRun::reply(int code, const std::string& text) {
    // Only the first problem is kept for firstErrorCode and firstErrorText; later ones still reach
    // the callback.
    if (firstCode_ == 0) {
        firstCode_ = code;
        firstText_ = text;
    }
    // The answer starts as abort, so without an error callback, or with one that leaves it alone,
    // every problem stops the conversion.
    int32_t answer = TVC_REPLY_ABORT;
    if (converter_.error) {
        SetLastError(code, text);  // TvcGetErrorStr from inside the callback gives the text
        converter_.error(&converter_, code, &answer);
    }
    return answer;
}

// Returns true only when the callback answered continue; otherwise it throws Stopped, which run()
// catches without replying again.
bool ConversionRun::problem(int code, const std::string& text) {
    if (reply(code, text) == TVC_REPLY_CONTINUE)
        return true;
    throw Stopped(code, text);
}

bool ConversionRun::run() {
    // Stopped is caught first because it derives from Error and was already replied to; every
    // other exception, standard or not, gets exactly one reply with a matching code.
    try {
        convert();
        return true;
    } catch (const Stopped&) {
    } catch (const Error& e) {
        reply(e.code(), e.what());
    } catch (const std::bad_alloc&) {
        reply(TVC_ERR_NO_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        reply(TVC_ERR_INTERNAL, e.what());
    } catch (...) {
        reply(TVC_ERR_INTERNAL, "unexpected failure");
    }
    return false;
}

void ConversionRun::askSource(TvcSourceFunc callback, int index, TvcSource& source) {
    // The source is registered only while the callback runs, so handle checks on it pass inside
    // the callback and fail once it returns.
    Registered<TvcSource> live(&source);
    callback(&source, index);
}

void ConversionRun::tellProgress(int status) {
    if (converter_.progress)
        converter_.progress(&converter_, status, converter_.framesDone.load(), converter_.samplesDone.load());
}

void ConversionRun::checkAbort() {
    // The callback's answer is ignored here: an abort request always ends the run.
    if (converter_.abortRequested.load()) {
        reply(TVC_ERR_ABORTED, "the conversion was stopped");
        throw Stopped(TVC_ERR_ABORTED, "the conversion was stopped");
    }
}

void ConversionRun::videoFrameRead() {
    // The frame is counted before progress is sent, so the callback already sees it included.
    converter_.framesDone.fetch_add(1);
    tellProgress(TVC_PROGRESS_FRAMES);
    checkAbort();
}

void ConversionRun::audioSamplesRead(int64_t samples) {
    converter_.samplesDone.fetch_add(samples);
}

void ConversionRun::topUpFrames(int64_t frames) {
    // Zero or negative amounts are ignored, so the counters never go down.
    if (frames > 0)
        converter_.framesDone.fetch_add(frames);
}

void ConversionRun::topUpSamples(int64_t samples) {
    if (samples > 0)
        converter_.samplesDone.fetch_add(samples);
}

void ConversionRun::convert() {
    if (converter_.videoFile.empty())
        throw Error(TVC_ERR_BAD_ARGUMENT, "no output file name");
    if (!converter_.audioFile.empty() && converter_.audioFile != converter_.videoFile)
        throw Error(TVC_ERR_BAD_ARGUMENT, "a DVD stream needs video and sound in the same file");
    tellProgress(TVC_PROGRESS_PREPARING);

    // The writer is made first; if anything later throws, its destructor removes the unfinished
    // file.
    DvdWriter writer(converter_.videoFile, format_);
    VideoFeed video(converter_, *this);
    AudioFeed audio(converter_, *this, format_.sampleRate, format_.channels);
    PictureFitter fitter(format_.width(), format_.height(), format_.displayAspect());
    // One audio frame is reused for every block; writeAudioUntil allocates its buffers on first
    // use.
    audioFrame_ = MakeFrame();
    audioFrame_->format = AV_SAMPLE_FMT_FLTP;
    audioFrame_->nb_samples = writer.audioFrameSize();
    audioFrame_->sample_rate = format_.sampleRate;
    av_channel_layout_default(&audioFrame_->ch_layout, format_.channels);

    FramePtr picture;  // the picture on screen now; repeated until the next one is due
    SourcePicture next;
    const double fps = av_q2d(format_.frameRate());
    while (video.next(next)) {
        if (picture)
            emitUntil(next.time, *picture, writer, audio);
        // A picture is drawn only for the first source picture or a changed one. make_writable
        // copies the frame when the encoder still holds a reference, so pictures already sent are
        // not overwritten.
        if (!picture || !next.sameAsPrevious) {
            if (!picture) {
                picture = writer.makeVideoFrame();
            } else if (av_frame_make_writable(picture.get()) < 0) {
                throw std::bad_alloc();
            }
            fitter.fit(*next.frame, next.sar, *picture);
        }
    }
    if (!picture)
        throw Error(TVC_ERR_NO_VIDEO, "there is no picture to convert");
    emitUntil(video.endTime(), *picture, writer, audio);
    // A video ending before the middle of the first picture still yields one picture: at 25 fps
    // the target 0.5/25 = 0.02 s lets exactly one loop pass run.
    if (videoFrames_ == 0)
        emitUntil((0.5 + 1e-9) / fps, *picture, writer, audio);
    // Sound is padded to the video's length: 100 PAL pictures at 48000 Hz give 100 × 48000 / 25 =
    // 192000 samples, rounded up to a whole block.
    const int64_t total =
        av_rescale_q(videoFrames_, av_inv_q(format_.frameRate()), AVRational{1, format_.sampleRate});
    writeAudioUntil(total, writer, audio, true);
    // finish() must come before the writer is destroyed, or the file is deleted.
    writer.finish();
    tellProgress(TVC_PROGRESS_FRAMES);
}

void ConversionRun::emitUntil(double seconds, AVFrame& picture, DvdWriter& writer, AudioFeed& audio) {
    // With the 1e-9 slack, a picture whose middle falls exactly on seconds is still written: at 25
    // fps and 0.1 s, pictures 0, 1 and 2 (middles 0.02, 0.06, 0.10) go out.
    const double fps = av_q2d(format_.frameRate());
    // Picture n stands for the time [n, n+1) / fps; it shows what is on screen at its middle.
    while ((videoFrames_ + 0.5) / fps <= seconds + 1e-9) {
        // The preview sees each picture before it is encoded; the scaler pointer lets the callback
        // reuse the run's cached scaler.
        if (converter_.videoFunc) {
            TvcImage image;
            image.frame = &picture;
            image.displayAspect = format_.displayAspect();
            image.scaler = &previewScaler_;
            Registered<TvcImage> live(&image);
            converter_.videoFunc(&converter_, &image, videoFrames_);
        }
        writer.writeVideo(picture, videoFrames_);
        ++videoFrames_;
        // Sound keeps pace with every picture, so the multiplexer never holds a long run of one stream.
        const int64_t due =
            av_rescale_q(videoFrames_, av_inv_q(format_.frameRate()), AVRational{1, format_.sampleRate});
        // pad is false, so only whole blocks ending by due are written; the rest waits for later
        // pictures.
        writeAudioUntil(due, writer, audio, false);
        checkAbort();
    }
}

void ConversionRun::writeAudioUntil(int64_t samples, DvdWriter& writer, AudioFeed& audio, bool pad) {
    const int size = writer.audioFrameSize();
    // With AC-3 blocks of 1536 samples, unpadded: 1920 writes one block and 3840 two. Padded:
    // blocks continue until the total is reached, so the last one may run past it.
    while (pad ? writer.audioSamplesWritten() < samples : writer.audioSamplesWritten() + size <= samples) {
        audio.fill(size);
        // The first block allocates the planar buffers; later ones make them writable again,
        // copying if the encoder still references the previous block.
        const int rc = audioFrame_->buf[0] ? av_frame_make_writable(audioFrame_.get())
                                           : av_frame_get_buffer(audioFrame_.get(), 0);
        if (rc < 0)
            throw std::bad_alloc();
        audio.take(reinterpret_cast<float* const*>(audioFrame_->extended_data), size);
        if (converter_.audioFunc) {
            const int channels = format_.channels;
            // The callback gets interleaved 16-bit samples: each float is clamped to [-1, 1] and
            // scaled by 32767, so -2.0 gives -32767.
            audioBlock_.resize(size_t(size) * channels);
            for (int i = 0; i < size; ++i)
                for (int c = 0; c < channels; ++c) {
                    const float v = reinterpret_cast<const float*>(audioFrame_->extended_data[c])[i];
                    audioBlock_[size_t(i) * channels + c] =
                        int16_t(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767.0f));
                }
            converter_.audioFunc(&converter_, audioBlock_.data(), size);
        }
        writer.writeAudio(*audioFrame_);
    }
}

}  // namespace tvc

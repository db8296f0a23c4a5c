/*
 * Opens input files and their decoders, and estimates how many video frames and sound samples a
 * file holds. OpenMediaFile rejects empty names, missing paths and anything that is not a regular
 * file before FFmpeg probes it. OpenStreamDecoder opens one stream's decoder and drops every other
 * stream. The counts read stream headers and fall back on durations, giving 0 when nothing is
 * known.
 */
#include "media_info.h"

#include <sys/stat.h>

#include <cmath>
#include <new>

#include "tvc_error.h"

namespace tvc {

InputPtr OpenMediaFile(const std::string& path, std::string& whyNot) {
    struct stat st {};
    if (path.empty()) {
        whyNot = "no file name";
        return nullptr;
    }
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &st) != 0) {
        whyNot = "cannot find " + path;
        return nullptr;
    }
    // A pipe or device could block the conversion for ever.
    if (!S_ISREG(st.st_mode)) {
        whyNot = path + " is not a regular file";
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    // The "file:" prefix keeps a name from being read as a protocol or URL.
    const std::string url = "file:" + path;
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, nullptr);
    if (rc < 0) {
        whyNot = "cannot read " + path + ": " + AvErrorText(rc);
        return nullptr;
    }
    // InputPtr owns the context from here, so it is closed when stream probing fails.
    InputPtr input(raw);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) {
        whyNot = "cannot read the streams of " + path + ": " + AvErrorText(rc);
        return nullptr;
    }
    return input;
}

CodecPtr OpenStreamDecoder(AVFormatContext* input, int stream, const AVCodec* codec, bool threaded,
                           std::string& whyNot) {
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    int rc = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar);
    // Threads are set only after the parameter copy succeeded; a failure of the copy or the open
    // gives the same whyNot, and CodecPtr frees the context.
    if (rc >= 0 && threaded) {
        decoder->thread_count = 0;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (rc >= 0)
        rc = avcodec_open2(decoder.get(), codec, nullptr);
    if (rc < 0) {
        whyNot = AvErrorText(rc);
        return nullptr;
    }
    // Other streams are discarded only once the decoder is open, so a failed open leaves the input
    // untouched.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (int(i) != stream)
            input->streams[i]->discard = AVDISCARD_ALL;
    return decoder;
}

int64_t NominalFrameCount(const AVFormatContext* input, int streamIndex) {
    if (!input || streamIndex < 0)
        return 0;
    const AVStream* st = input->streams[streamIndex];
    // A frame count in the header wins; otherwise duration × rate, e.g. 10 s at 30000/1001 gives
    // llround(299.7) = 300.
    if (st->nb_frames > 0)
        return st->nb_frames;
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    double seconds = 0;
    // The stream's duration is in its own time base; the container's is in AV_TIME_BASE units.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        seconds = st->duration * av_q2d(st->time_base);
    else if (input->duration > 0)
        seconds = input->duration / double(AV_TIME_BASE);
    return static_cast<int64_t>(std::llround(seconds * av_q2d(rate)));
}

int64_t NominalSampleCount(const AVFormatContext* input, int streamIndex) {
    if (!input || streamIndex < 0)
        return 0;
    const AVStream* st = input->streams[streamIndex];
    const int rate = st->codecpar->sample_rate;
    if (rate <= 0)
        return 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
    if (input->duration > 0)
        return av_rescale(input->duration, rate, AV_TIME_BASE);
    return 0;
}

MediaCounts CountMediaFile(const std::string& path) {
    MediaCounts counts;
    std::string whyNot;
    InputPtr input = OpenMediaFile(path, whyNot);
    if (!input)
        return counts;
    // av_find_best_stream returns a negative index when there is no such stream, and the count
    // functions then return 0.
    counts.frames = NominalFrameCount(
        input.get(), av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
    counts.samples = NominalSampleCount(
        input.get(), av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0));
    return counts;
}

}  // namespace tvc

/*
 * Converts recorded PCM audio into a chosen wave format and builds complete wave format headers
 * for the supported tags. AudioConverter sends every write through a libswresample context. PCM
 * output goes straight to the WaveWriter; compressed output is queued in an audio FIFO, cut into
 * encoder-sized frames and encoded into packets. The caller must call finish after the last write
 * so that the resampler and the encoder are flushed. ConvertWave drives this loop over a
 * WaveReader in chunks of whole blocks and reports success, failure or cancellation as a number.
 */
#include "audio_converter.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "wave_file.h"
#include "wave_format.h"

namespace slidora::framecap {

namespace {

// Deleters for the unique_ptr types; the libav free functions that take a pointer's address also
// set it to null.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct TagInfo {
    uint16_t tag;
    const char* encoder;
    const char* name;
};
// Maps each compressed tag to a libavcodec encoder name and to the name used in messages; PCM is
// handled apart and is not in the table.
constexpr TagInfo kTags[] = {
    {0x55, "libmp3lame", "MPEG Layer-3"},  {0x50, "mp2", "MPEG Layer-2"},        {0x2000, "ac3", "AC-3"},
    {0x02, "adpcm_ms", "Microsoft ADPCM"}, {0x11, "adpcm_ima_wav", "IMA ADPCM"}, {0x06, "pcm_alaw", "A-Law"},
    {0x07, "pcm_mulaw", "u-Law"},
};

const TagInfo* FindTag(uint16_t tag) {
    for (const TagInfo& t : kTags)
        if (t.tag == tag)
            return &t;
    return nullptr;
}

// 8-bit PCM is unsigned; every other width is treated as signed 16-bit.
AVSampleFormat PcmSampleFormat(const WaveFormat& f) {
    return f.bitsPerSample() == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
}

// An encoder for a format tag, opened for the rate and channels (and what else the format fixes).
CodecContextPtr OpenEncoder(const TagInfo& info, uint32_t rate, uint16_t channels, uint32_t bitRate,
                            uint16_t blockAlign) {
    const AVCodec* codec = avcodec_find_encoder_by_name(info.encoder);
    if (!codec)
        throw AudioError(std::string("no encoder for ") + info.name);
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        throw AudioError("out of memory");
    c->sample_rate = int(rate);
    av_channel_layout_default(&c->ch_layout, channels);
    // Uses the first sample format the codec lists, or S16 when it lists none.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (bitRate)
        c->bit_rate = bitRate;
    // For the two ADPCM tags a nonzero block alignment fixes the encoder's block size.
    if ((info.tag == 0x02 || info.tag == 0x11) && blockAlign > 0)
        av_opt_set_int(c->priv_data, "block_size", blockAlign, 0);
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        throw AudioError(std::string(info.name) + " cannot be made at " + std::to_string(rate) + " Hz, " +
                         std::to_string(channels) + " channel(s)");
    return c;
}

// The planes of av_samples_alloc_array_and_samples: an array of pointers into one block of samples.
class SamplePlanes {
  public:
    SamplePlanes(int channels, int samples, AVSampleFormat format) {
        if (av_samples_alloc_array_and_samples(&planes_, nullptr, channels, samples, format, 0) < 0)
            throw AudioError("out of memory");
    }
    // The sample block pointed to by planes_[0] is freed first, because that pointer is read from
    // the array that is freed next.
    ~SamplePlanes() {
        av_freep(&planes_[0]);
        av_freep(&planes_);
    }
    SamplePlanes(const SamplePlanes&) = delete;
    SamplePlanes& operator=(const SamplePlanes&) = delete;
    uint8_t** get() const { return planes_; }

  private:
    uint8_t** planes_ = nullptr;
};

}  // namespace

bool IsSupportedFormatTag(uint16_t tag) {
    return tag == kWaveFormatPcm || FindTag(tag) != nullptr;
}

const char* FormatTagName(uint16_t tag) {
    if (tag == kWaveFormatPcm)
        return "PCM";
    const TagInfo* t = FindTag(tag);
    return t ? t->name : "unknown";
}

WaveFormat SuggestPcmFormat(const WaveFormat& format) {
    if (format.isPcm())
        return format;
    if (!FindTag(format.tag()))
        throw AudioError("no PCM format for format tag " + std::to_string(format.tag()));
    // Conversion is limited to 1 or 2 channels at 8000 to 48000 Hz.
    if (format.channels() < 1 || format.channels() > 2 || format.samplesPerSec() < 8000 ||
        format.samplesPerSec() > 48000)
        throw AudioError("no PCM format for this rate or channel count");
    return format.suggestedPcm();
}

WaveFormat MakeAudioFormat(uint16_t tag, uint32_t rate, uint16_t channels, uint32_t bitRate) {
    if (tag == kWaveFormatPcm)
        return WaveFormat::Pcm(rate, channels, 16);
    const TagInfo* info = FindTag(tag);
    if (!info)
        throw AudioError("unknown format tag");
    const bool mpegOrAc3 = tag == 0x55 || tag == 0x50 || tag == 0x2000;
    if (mpegOrAc3 && !bitRate)
        bitRate = tag == 0x2000 ? 192000 : (rate < 32000 ? 64000 : 128000);
    // The encoder is opened only to read its block_align, frame_size and extradata, and it is
    // freed when this function returns.
    CodecContextPtr c = OpenEncoder(*info, rate, channels, mpegOrAc3 ? bitRate : 0, 0);
    WaveFormat f;
    std::vector<uint8_t> extra;
    uint16_t align = uint16_t(c->block_align);
    uint16_t bits = uint16_t(c->bits_per_coded_sample);
    uint32_t avg = 0;
    if (mpegOrAc3) {
        // Byte-counted compressed streams: frames vary in size, so a block is one byte.
        align = 1;
        bits = 0;
        avg = bitRate / 8;
        if (tag == 0x55) {
            extra.resize(12, 0);
            Set16(extra, 0, 1);  // MPEGLAYER3_ID_MPEG
            Set32(extra, 2, 2);  // padding off
            // Bytes per frame is frame_size * bitRate / 8 / rate: 1152 samples at 128000 bit/s and
            // 44100 Hz give 18432000 / 44100 = 417.
            Set16(extra, 6, uint16_t(uint64_t(c->frame_size) * bitRate / 8 / rate));
            Set16(extra, 8, 1);
            Set16(extra, 10, 1393);
        }
    } else if (tag == 0x06 || tag == 0x07) {
        // A-law and mu-law store one byte per sample per channel.
        align = channels;
        bits = 8;
        avg = rate * channels;
    } else {
        // ADPCM: whole blocks of frame_size samples.
        avg = uint32_t(uint64_t(rate) * align / uint32_t(c->frame_size));
        if (c->extradata_size > 0)
            extra.assign(c->extradata, c->extradata + c->extradata_size);
        else if (tag == 0x11)
            extra = {uint8_t(c->frame_size), uint8_t(c->frame_size >> 8)};
    }
    // Writes the fixed fields at byte offsets 0 to 16 (tag, channels, rate, average bytes per
    // second, block alignment, bits, extra size), then appends the extra bytes.
    Set16(f.bytes, 0, tag);
    Set16(f.bytes, 2, channels);
    Set32(f.bytes, 4, rate);
    Set32(f.bytes, 8, avg);
    Set16(f.bytes, 12, align);
    Set16(f.bytes, 14, bits);
    Set16(f.bytes, 16, uint16_t(extra.size()));
    f.bytes.insert(f.bytes.end(), extra.begin(), extra.end());
    return f;
}

// The encoder, fifo, frame and packet are set only for a compressed destination; pts counts
// samples sent to the encoder.
struct AudioConverter::State {
    WaveFormat source, destination;
    WaveWriter* out = nullptr;
    std::unique_ptr<SwrContext, SwrFree> swr;
    CodecContextPtr encoder;  // null for a PCM destination
    std::unique_ptr<AVAudioFifo, FifoFree> fifo;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    AVSampleFormat outFormat = AV_SAMPLE_FMT_S16;
    int outRate = 0, outChannels = 0;
    int64_t pts = 0;
    bool finished = false;

    void emit(const uint8_t* const* planes, int samples);
    void encodeFrames(bool last);
    void drainEncoder(AVFrame* f);
};

AudioConverter::AudioConverter(const WaveFormat& source, const WaveFormat& destination, WaveWriter& out)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (!source.isPcm())
        throw AudioError("the recorded audio is not PCM");
    if (source.blockAlign() == 0 || source.channels() == 0)
        throw AudioError("invalid source format");
    s.source = source;
    s.destination = destination;
    s.out = &out;
    const WaveFormat pcm = SuggestPcmFormat(destination);
    // Compares only the first 16 bytes, the fixed fields, to decide whether the source already is
    // the destination's PCM form.
    const bool samePcm = std::memcmp(source.bytes.data(), pcm.bytes.data(), 16) == 0;
    s.outRate = int(destination.samplesPerSec());
    s.outChannels = destination.channels();
    if (destination.isPcm()) {
        if (destination.bitsPerSample() != 8 && destination.bitsPerSample() != 16)
            throw AudioError("PCM destination must have 8 or 16 bits");
        s.outFormat = PcmSampleFormat(destination);
        stages_ = 1;
    } else {
        const TagInfo* info = FindTag(destination.tag());
        if (!info)
            throw AudioError("unknown destination format tag");
        const bool mpegOrAc3 =
            destination.tag() == 0x55 || destination.tag() == 0x50 || destination.tag() == 0x2000;
        // MPEG and AC-3 take their bit rate from avgBytesPerSec * 8; the block alignment is passed
        // so that ADPCM keeps the destination's block size.
        s.encoder = OpenEncoder(*info, destination.samplesPerSec(), destination.channels(),
                                mpegOrAc3 ? destination.avgBytesPerSec() * 8 : 0, destination.blockAlign());
        s.outFormat = s.encoder->sample_fmt;
        stages_ = samePcm ? 1 : 2;
        // 4096 is the FIFO's starting capacity in samples per channel.
        s.fifo.reset(av_audio_fifo_alloc(s.outFormat, s.outChannels, 4096));
        s.frame.reset(av_frame_alloc());
        s.packet.reset(av_packet_alloc());
        if (!s.fifo || !s.frame || !s.packet)
            throw AudioError("out of memory");
    }
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, source.channels());
    av_channel_layout_default(&outLayout, s.outChannels);
    SwrContext* swr = nullptr;
    // A resampler is built in every case, even when the formats match. It converts the source's
    // rate, channels and PCM sample format into the destination's rate and channels, in the PCM or
    // encoder sample format.
    if (swr_alloc_set_opts2(&swr, &outLayout, s.outFormat, s.outRate, &inLayout, PcmSampleFormat(source),
                            int(source.samplesPerSec()), 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        // swr is not yet owned by s.swr, so it must be freed here before throwing.
        swr_free(&swr);
        throw AudioError("no resampler for these formats");
    }
    s.swr.reset(swr);
}

AudioConverter::~AudioConverter() = default;

void AudioConverter::State::emit(const uint8_t* const* planes, int samples) {
    if (samples <= 0)
        return;
    if (!encoder) {
        // PCM output is U8 or S16, which are packed, so all channels sit interleaved in planes[0].
        out->write(planes[0], size_t(samples) * size_t(destination.blockAlign()));
        return;
    }
    // Compressed output is queued, because the encoder takes only whole frames.
    if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(planes)), samples) <
        samples)
        throw AudioError("out of memory");
    encodeFrames(false);
}

void AudioConverter::State::encodeFrames(bool last) {
    // 1152 is used when the encoder reports no fixed frame size.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1152;
    // Only full frames are encoded, except on the last call, which also takes the remainder. With
    // 3000 queued samples and frames of 1152, two frames go out and 696 wait; with last set, those
    // 696 make a third, padded frame.
    while (av_audio_fifo_size(fifo.get()) >= frameSize || (last && av_audio_fifo_size(fifo.get()) > 0)) {
        const int have = av_audio_fifo_size(fifo.get());
        const int take = have < frameSize ? have : frameSize;
        av_frame_unref(frame.get());
        frame->nb_samples = frameSize;  // a short last frame is padded with silence
        frame->format = outFormat;
        frame->sample_rate = outRate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw AudioError("out of memory");
        // Silence is written first so that a short last frame is padded past the samples read.
        av_samples_set_silence(frame->extended_data, 0, frameSize, outChannels, outFormat);
        if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->extended_data), take) < take)
            throw AudioError("audio buffer read failed");
        frame->pts = pts;
        // pts advances by the full frame size, padding included.
        pts += frameSize;
        drainEncoder(frame.get());
    }
}

void AudioConverter::State::drainEncoder(AVFrame* f) {
    // A null frame tells the encoder the stream has ended; an EOF reply on send is tolerated so
    // that a repeated flush does not throw.
    const int sent = avcodec_send_frame(encoder.get(), f);
    if (sent < 0 && sent != AVERROR_EOF)
        throw AudioError("audio encoder refused data");
    for (;;) {
        const int got = avcodec_receive_packet(encoder.get(), packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return;
        if (got < 0)
            throw AudioError("audio encoder failed");
        out->write(packet->data, size_t(packet->size));
        av_packet_unref(packet.get());
    }
}

void AudioConverter::write(const uint8_t* data, size_t n) {
    State& s = *state_;
    if (s.finished)
        throw AudioError("converter finished");
    // Integer division drops the bytes of a trailing partial block.
    const int inSamples = int(n / s.source.blockAlign());
    if (inSamples <= 0)
        return;
    // Upper bound on the output samples, counting samples the resampler still holds from earlier
    // calls.
    const int outMax = swr_get_out_samples(s.swr.get(), inSamples);
    SamplePlanes planes(s.outChannels, outMax, s.outFormat);
    // The source is packed PCM, so one input plane holds all channels.
    const uint8_t* in[1] = {data};
    const int got = swr_convert(s.swr.get(), planes.get(), outMax, in, inSamples);
    if (got < 0)
        throw AudioError("resampling failed");
    s.emit(planes.get(), got);
}

void AudioConverter::finish() {
    State& s = *state_;
    // A second call does nothing.
    if (s.finished)
        return;
    s.finished = true;
    // Passing null input flushes the resampler's delayed samples; 64 extra samples give some
    // margin.
    const int outMax = swr_get_out_samples(s.swr.get(), 0) + 64;
    SamplePlanes planes(s.outChannels, outMax, s.outFormat);
    const int got = swr_convert(s.swr.get(), planes.get(), outMax, nullptr, 0);
    if (got < 0)
        throw AudioError("resampling failed");
    s.emit(planes.get(), got);
    // Queued samples are encoded before the encoder itself is flushed.
    if (s.encoder) {
        s.encodeFrames(true);
        s.drainEncoder(nullptr);
    }
}

int ConvertWave(const WaveReader& source, const WaveFormat& destination, WaveWriter& out,
                const std::atomic<int32_t>* cancel) {
    try {
        AudioConverter converter(source.format(), destination, out);
        const uint32_t align = source.format().blockAlign();
        // Chunks are the largest multiple of the block size up to 32768 bytes: align 4 gives 32768
        // and align 6 gives 32766. An align above 32768 gives one block.
        const uint32_t piece = align * (32768 / align ? 32768 / align : 1);
        std::vector<uint8_t> buffer(piece);
        // The data size is trimmed to whole blocks.
        const uint32_t total = source.dataSize() - source.dataSize() % align;
        for (uint32_t at = 0; at < total;) {
            const uint32_t n = total - at < piece ? total - at : piece;
            source.read(at, buffer.data(), n);
            converter.write(buffer.data(), n);
            at += n;
            // Cancellation is checked after each chunk; what was converted so far is still flushed
            // and closed.
            if (cancel && *cancel) {
                converter.finish();
                out.close();
                return -2;
            }
        }
        converter.finish();
        out.close();
        return 1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace slidora::framecap

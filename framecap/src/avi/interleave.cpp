/*
 * Rebuilds an AVI so that it carries audio: the video chunks of one AVI and the audio blocks of a
 * WAVE file or of an AVI's audio stream are copied unchanged into two streams of a new file.
 * AudioInput hides which kind of audio source it reads and reports a stream header, a format and a
 * count of whole blocks. Interleave() sizes the audio pieces and the video steps from the mode,
 * then either alternates between them or writes all audio before all video. Video format changes
 * are replayed at the same frames. Cancellation is checked after every sample and, like any
 * failure, ends in false.
 */
#include "interleave.h"

#include <memory>
#include <vector>

#include "../audio/wave_file.h"
#include "avi_reader.h"
#include "avi_writer.h"

namespace slidora::framecap {

namespace {

// Rounds to nearest; for example, MulDiv(44100, 1, 30) is (44100 + 15) / 30 = 1470. A zero divisor
// gives 0.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    return c ? (a * b + c / 2) / c : 0;
}

// The audio side: the first audio stream of an AVI file or the data of a WAVE file.
class AudioInput {
  public:
    explicit AudioInput(const std::string& path) {
        auto probe = std::make_unique<FileSource>(path);
        uint8_t head[12] = {};
        // A file of fewer than 12 bytes keeps a zeroed head and is read as an AVI.
        if (probe->size() >= 12)
            probe->readAt(0, head, 12);
        // The RIFF form type at bytes 8 to 11 tells a WAVE file from an AVI.
        if (GetLE32(head + 8) == MakeFourCC("WAVE")) {
            wave_ = std::make_unique<WaveReader>(std::move(probe));
            const WaveFormat& f = wave_->format();
            format_ = f.bytes;
            header_.type = kStreamAudio;
            // rate / scale is blocks per second, and the length counts blocks. For example, 16-bit
            // stereo at 44100 Hz gives scale 4, rate 176400 and length dataSize / 4.
            header_.scale = f.blockAlign();
            header_.rate = f.avgBytesPerSec();
            header_.sampleSize = f.blockAlign();
            header_.length = wave_->dataSize() / f.blockAlign();
            header_.quality = -1;
            blocks_ = header_.length;
        } else {
            avi_ = std::make_unique<AviReader>(std::move(probe));
            stream_ = avi_->findStream(kStreamAudio);
            if (stream_ < 0)
                throw RiffError("no audio stream");
            header_ = avi_->header(stream_);
            format_ = avi_->format(stream_);
            blocks_ = avi_->blockCount(stream_);
        }
        // At least the 16 bytes of a PCM format are needed. The format is padded to 18 bytes, so a
        // zero extra-size field follows.
        if (format_.size() < 16)
            throw RiffError("audio format too short");
        if (format_.size() < 18)
            format_.resize(18, 0);
        const uint16_t align = GetLE16(&format_[12]);
        if (align == 0)
            throw RiffError("audio block align 0");
        // Every sample of the audio stream is one block, whatever the source header said.
        header_.sampleSize = align;
    }
    const AviStreamHeader& header() const { return header_; }
    const std::vector<uint8_t>& format() const { return format_; }
    uint16_t blockAlign() const { return GetLE16(&format_[12]); }
    uint32_t avgBytesPerSec() const { return GetLE32(&format_[8]); }
    uint64_t blocks() const { return blocks_; }
    void read(uint64_t position, uint32_t count, std::vector<uint8_t>& out) const {
        if (avi_) {
            avi_->readBlocks(stream_, position, count, out);
            return;
        }
        // Reads stop at the end of the data. For example, with 100 blocks, position 90 and count
        // 32, only 10 blocks are read; at or past the end the result is empty.
        const uint64_t take = std::min<uint64_t>(count, blocks_ - std::min(position, blocks_));
        out.resize(size_t(take) * blockAlign());
        if (take)
            wave_->read(uint32_t(position * blockAlign()), out.data(), out.size());
    }

  private:
    std::unique_ptr<WaveReader> wave_;
    std::unique_ptr<AviReader> avi_;
    int stream_ = -1;
    AviStreamHeader header_;
    std::vector<uint8_t> format_;
    uint64_t blocks_ = 0;
};

}  // namespace

bool Interleave(const std::string& videoFile, const std::string& audioFile, const std::string& renderFile,
                int32_t mode, int32_t value, const std::atomic<int32_t>& cancel, std::string* why) {
    try {
        const AviReader video(videoFile);
        const int vs = video.findStream(kStreamVideo);
        if (vs < 0)
            throw RiffError("no video stream");
        const AviStreamHeader& vh = video.header(vs);
        const AudioInput audio(audioFile);
        // Interleaving needs a non-zero mode and a positive value; anything else writes all audio
        // first.
        const bool on = mode != 0 && value > 0;
        const int64_t align = audio.blockAlign();
        int64_t chunk;
        // chunk counts audio blocks. In mode 1, 176400 B/s at 30 fps (scale 1, rate 30) is 5880
        // bytes a frame, so value 2 gives 11760 / 4 = 2940 blocks. In mode 2, value 2 gives 2 *
        // 176400 / 4 = 88200 blocks. Otherwise the result is 32768 / 4 = 8192 blocks.
        if (on && mode == 1) {
            const int64_t bytesPerFrame = MulDiv(audio.avgBytesPerSec(), vh.scale, vh.rate);
            chunk = int64_t(value) * bytesPerFrame / align;
        } else if (on) {
            chunk = int64_t(value) * audio.avgBytesPerSec() / align;
        } else {
            chunk = 32768 / align;
        }
        if (chunk < 1)
            chunk = 1;
        // Mode 1 steps by value frames. Mode 2 steps by value seconds of frames, so 2 s at 30 fps
        // is 60 frames.
        int64_t framesPerStep = mode == 1 ? value : MulDiv(value, vh.rate, vh.scale);
        if (framesPerStep < 1)
            framesPerStep = 1;

        AviWriter render(renderFile);
        const int rv = render.addStream(vh, video.format(vs));
        const int ra = render.addStream(audio.header(), audio.format());
        const uint32_t frames = video.chunkCount(vs);
        const std::vector<uint32_t> changes = video.formatChanges(vs);
        size_t nextChange = 0;
        // A change at frame 0 is already the stream's starting format, so it is not replayed.
        while (nextChange < changes.size() && changes[nextChange] == 0)
            ++nextChange;
        uint32_t frame = 0;
        uint64_t position = 0;
        std::vector<uint8_t> buffer;
        auto check = [&] {
            if (cancel.load())
                throw RiffError("cancelled");
        };
        auto copyAudio = [&] {
            audio.read(position, uint32_t(chunk), buffer);
            // An empty read moves position to the end, so the audio loops stop even when the
            // source has fewer blocks than it claims.
            if (buffer.empty()) {
                position = audio.blocks();
                return;
            }
            render.writeSample(ra, uint32_t(position), buffer.data(), buffer.size(), true);
            // Audio positions advance by whole blocks, so the next piece starts where this one
            // ended.
            position += buffer.size() / size_t(align);
            check();
        };
        auto copyFrame = [&] {
            // A format change is written before the chunk of the frame it belongs to.
            if (nextChange < changes.size() && changes[nextChange] == frame) {
                render.setFormat(rv, frame, video.formatAt(vs, frame));
                ++nextChange;
            }
            video.readChunk(vs, frame, buffer);
            render.writeSample(rv, frame, buffer.data(), buffer.size(),
                               frame == 0 || video.isKeyFrame(vs, frame));
            ++frame;
            check();
        };
        if (on) {
            // Each round writes one audio piece and then up to framesPerStep frames, until both
            // streams are used up.
            while (position < audio.blocks() || frame < frames) {
                if (position < audio.blocks())
                    copyAudio();
                for (int64_t i = 0; i < framesPerStep && frame < frames; ++i)
                    copyFrame();
            }
        } else {
            while (position < audio.blocks())
                copyAudio();
            while (frame < frames)
                copyFrame();
        }
        // Only a run with no failure or cancel closes the render; otherwise it is left unfinished.
        render.close();
        return true;
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        return false;
    }
}

}  // namespace slidora::framecap

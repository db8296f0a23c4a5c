// The output side of a capture run: the capture file, its sound recorder, completion and the final move.

#include <sys/stat.h>
#include <unistd.h>

#include "../audio/audio_converter.h"
#include "../audio/audio_recorder.h"
#include "../audio/wave_file.h"
#include "../output_hooks.h"
#include "frame_writer.h"
#include "interleave.h"
#include "temp_files.h"

namespace slidora::framecap {

namespace {

// Owns one temporary capture AVI and, once a recorder is made, the WAVE file next to it. The calls
// run in order: create, then writeFrame and setFormat, optionally createAudioRecorder, then
// complete and moveToOutput. The destructor removes whatever temporary names are still held.
class AviCaptureFile : public CaptureFile {
  public:
    AviCaptureFile(const OutputSettings& settings, std::string name)
        : settings_(settings), captureName_(std::move(name)) {}

    // The writer is reset first, so its writing thread is joined before the files are removed.
    // complete() clears waveName_ once it has taken over the recording, and that file is then
    // removed there.
    ~AviCaptureFile() override {
        writer_.reset();
        RemoveFile(captureName_);
        RemoveFile(waveName_);
    }

    const std::string& captureFileName() const override { return captureName_; }

    // Each call drops any earlier writer and resets the per-file state. The info block must hold
    // at least a 40-byte bitmap header. The rate becomes count / (per * unit); for example, count
    // 25, per 1 and unit 1 give rate 25 and scale 1.
    int32_t create(const FrameFormat& format, const FrameRate& fileRate) override {
        writer_.reset();
        releaseError_ = 0;
        framesWritten_ = false;
        if (!format.info || format.infoSize < 40 || format.width <= 0 || format.height <= 0)
            return GRAB_ERR_FILE_CREATE;
        CompressorSettings c;
        c.codec = settings_.videoCodec;
        c.quality = settings_.quality;
        c.keyFrameRate = settings_.keyFrameRate;
        c.dataRate = settings_.dataRate;
        c.width = format.width;
        c.height = format.height;
        c.bitCount = format.bitCount;
        c.rateNum = uint32_t(fileRate.count);
        c.rateDen = uint32_t(fileRate.per) * uint32_t(fileRate.unit);
        AviStreamHeader h;
        h.type = kStreamVideo;
        h.handler = settings_.videoCodec;
        h.scale = uint32_t(fileRate.unit) * uint32_t(fileRate.per);
        h.rate = uint32_t(fileRate.count);
        h.suggestedBufferSize = format.imageSize;
        // The frame rectangle runs left, top, right, bottom; only right and bottom are set, to the
        // frame size.
        h.frame[2] = int16_t(format.width);
        h.frame[3] = int16_t(format.height);
        // The whole info block, header and colour table, is handed on, so the writer starts with
        // the grabbed palette.
        const auto* raw = reinterpret_cast<const uint8_t*>(format.info);
        const std::vector<uint8_t> frameFormat(raw, raw + format.infoSize);
        // CodecError is caught first, so a codec failure keeps its own code; any other exception,
        // such as the file not opening, is reported as a create error.
        try {
            writer_ = std::make_unique<FrameWriter>(captureName_, c, h, frameFormat);
            return GRAB_ERR_NONE;
        } catch (const CodecError&) {
            return GRAB_ERR_CODEC;
        } catch (const std::exception&) {
            return GRAB_ERR_FILE_CREATE;
        }
    }

    int32_t writeFrame(int32_t position, const void* bits, uint32_t byteCount, bool topDown) override {
        // Positions are cast to uint32_t, so negative ones are refused here. A missing writer
        // means create() failed or release() already ran.
        if (!writer_ || position < 0)
            return GRAB_ERR_AVI_WRITE;
        try {
            writer_->write(uint32_t(position), bits, byteCount, topDown);
            // Set only after a frame was accepted; complete() uses it to skip adding sound to a
            // file with no frames.
            framesWritten_ = true;
            return GRAB_ERR_NONE;
        } catch (const std::exception&) {
            return GRAB_ERR_AVI_WRITE;
        }
    }

    int32_t setFormat(int32_t position, const FrameFormat& format) override {
        // The new format, colour table included, is queued at that position; it takes effect on
        // the writing thread.
        if (!writer_ || position < 0 || !format.info)
            return GRAB_ERR_AVI_WRITE;
        try {
            const auto* raw = reinterpret_cast<const uint8_t*>(format.info);
            writer_->setFormat(uint32_t(position), std::vector<uint8_t>(raw, raw + format.infoSize));
            return GRAB_ERR_NONE;
        } catch (const std::exception&) {
            return GRAB_ERR_AVI_WRITE;
        }
    }

    void release() override {
        // Repeated calls do nothing once the writer is gone. A failure while closing is kept in
        // releaseError_ for complete(); only create() clears it.
        if (!writer_)
            return;
        try {
            writer_->close();
        } catch (const std::exception&) {
            // A full disk while finishing: the file is unusable, which complete() reports.
            releaseError_ = GRAB_ERR_AVI_WRITE;
        }
        writer_.reset();
    }

    std::unique_ptr<AudioRecorder> createAudioRecorder(int32_t initialMediaMs, int32_t& error) override {
        error = GRAB_ERR_NONE;
        // The last four characters, the extension MakeCaptureFile gives, are replaced. For
        // example, "x_capture1.avi" becomes "x_capture1.wav".
        if (captureName_.size() < 4) {
            error = GRAB_ERR_RESOURCE;
            return nullptr;
        }
        waveName_ = captureName_.substr(0, captureName_.size() - 4) + ".wav";
        RecorderSettings r;
        r.waveFileName = waveName_;
        r.initialMs = initialMediaMs;
        r.mute = settings_.mute;
        try {
            // Application sound is recorded in the 18-byte format stored in the settings.
            // Otherwise the PCM format suggested for the target AVI format is recorded. Device -1
            // passes through as it is, and any other out-of-range device falls back to 0.
            if (settings_.audioSource == GRAB_AUDIO_APPLICATION) {
                const auto* raw = reinterpret_cast<const uint8_t*>(&settings_.appAudioFormat);
                r.format = WaveFormat::FromBytes(raw, 18);
                r.device = kApplicationAudioDevice;
            } else {
                const std::vector<uint8_t>& avi = settings_.aviAudioFormat;
                const WaveFormat source = WaveFormat::FromBytes(avi.data(), avi.size());
                r.format = SuggestPcmFormat(source);
                r.device = settings_.audioDevice;
                if (r.device != -1 && (r.device < 0 || r.device >= AudioInputDeviceCount()))
                    r.device = 0;
            }
        } catch (const std::exception&) {
            error = GRAB_ERR_AUDIO_SUGGEST;
            return nullptr;
        }
        try {
            return MakeAudioRecorder(r);
        } catch (const RecorderError& e) {
            error = e.code;
        } catch (const std::exception&) {
            error = GRAB_ERR_RESOURCE;
        }
        return nullptr;
    }

    int32_t complete(AudioRecorder* recorder, const std::atomic<int32_t>& cancel) override {
        // Kept for moveToOutput(), which must see an abort that arrives during conversion or
        // interleaving.
        cancel_ = &cancel;
        // The video must be finished before it can be read back for interleaving.
        release();
        if (releaseError_)
            return releaseError_;
        // Without frames, a recorder or recorded time, the capture file stays video-only and still
        // counts as a success.
        if (!framesWritten_ || !recorder || recorder->recordedTimeMs() <= 0)
            return GRAB_ERR_NONE;
        std::string audioFile;
        WaveFormat aviFormat;
        try {
            aviFormat =
                WaveFormat::FromBytes(settings_.aviAudioFormat.data(), settings_.aviAudioFormat.size());
        } catch (const std::exception&) {
            return GRAB_ERR_AUDIO_CONVERT;
        }
        if (aviFormat.isPcm()) {
            // The recording is used as it stands, whatever its own PCM format.
            audioFile = waveName_;
            // Ownership of the recording passes to audioFile, which is removed after interleaving.
            waveName_.clear();
        } else {
            const std::string converted =
                MakeTempName(settings_.tempFolder, settings_.tempPrefix + "_convert", ".wav");
            if (converted.empty())
                return GRAB_ERR_RESOURCE;
            int result = -1;
            try {
                const WaveReader reader(waveName_);
                WaveWriter writer(converted, aviFormat, reader.sampleFrames());
                result = ConvertWave(reader, aviFormat, writer, &cancel);
            } catch (const std::exception&) {
                result = -1;
            }
            // ConvertWave returns 1 on success and -2 when cancelled. A cancel is not an error
            // here; moveToOutput() sees the flag and discards the run.
            if (result != 1) {
                RemoveFile(converted);
                return result == -2 ? GRAB_ERR_NONE : GRAB_ERR_AUDIO_CONVERT;
            }
            RemoveFile(waveName_);
            waveName_.clear();
            audioFile = converted;
        }
        const std::string render =
            MakeTempName(settings_.tempFolder, settings_.tempPrefix + "_render", ".avi");
        if (render.empty()) {
            RemoveFile(audioFile);
            return GRAB_ERR_RESOURCE;
        }
        // The render is a new file holding the captured video and the audio; the temporary audio
        // is removed whatever the result.
        const bool interleaved = Interleave(captureName_, audioFile, render, settings_.interleaveMode,
                                            settings_.interleaveValue, cancel);
        RemoveFile(audioFile);
        // Only a complete render replaces the capture file; otherwise the capture file is left as
        // it was.
        if (!interleaved || !MoveReplacing(render, captureName_)) {
            RemoveFile(render);
            return GRAB_ERR_FINISH;
        }
        return GRAB_ERR_NONE;
    }

    int32_t moveToOutput() override {
        writer_.reset();
        // An abort that arrived while completing (a cancelled conversion sets no error) still discards the
        // recording: no output file, and the capture file goes with the run.
        if (cancel_ && cancel_->load())
            return GRAB_ERR_NONE;
        struct stat st {};
        // The capture file must exist, and it must not already carry the output name, before it is
        // moved over the output file.
        if (::stat(captureName_.c_str(), &st) != 0 || captureName_ == settings_.outputFileName)
            return GRAB_ERR_FINISH;
        return MoveReplacing(captureName_, settings_.outputFileName) ? GRAB_ERR_NONE : GRAB_ERR_FINISH;
    }

  private:
    OutputSettings settings_;
    std::string captureName_;
    std::string waveName_;
    std::unique_ptr<FrameWriter> writer_;
    int32_t releaseError_ = 0;
    bool framesWritten_ = false;
    const std::atomic<int32_t>* cancel_ = nullptr;  // the run's abort flag, which outlives this file
};

}  // namespace

// The temporary name gets the prefix plus "_capture" and ".avi". An empty name or any exception is
// reported as a resource error.
std::unique_ptr<CaptureFile> MakeCaptureFile(const OutputSettings& settings, int32_t& error) {
    error = GRAB_ERR_NONE;
    try {
        const std::string name = MakeTempName(settings.tempFolder, settings.tempPrefix + "_capture", ".avi");
        if (!name.empty())
            return std::make_unique<AviCaptureFile>(settings, name);
    } catch (const std::exception&) {
    }
    error = GRAB_ERR_RESOURCE;
    return nullptr;
}

}  // namespace slidora::framecap

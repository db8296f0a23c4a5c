#include "conversion.h"

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QImage>

#include "tvc.h"
#include "write_failure.h"

namespace slidora {

namespace {

constexpr int kPreviewWidth = 281;  // Image1
constexpr int kPreviewHeight = 201;
constexpr size_t kTimeBuffer = 16;  // what TvcMakeTimeStr fills

struct ConverterFree {
    void operator()(TvcHandle h) const { TvcFree(h); }
};
struct ListFree {
    void operator()(TvcListHandle h) const { TvcListFree(h); }
};
using ConverterPtr = std::unique_ptr<TvcConverter, ConverterFree>;
using ListPtr = std::unique_ptr<TvcList, ListFree>;

// The library's callbacks carry no user data: they reach the running conversion through `active`.
// Only one conversion runs at a time; the progress handler lets window events run, and one of them
// starting another conversion would overwrite these values, so that is refused.
struct ConverterState {
    ConverterState(const VideoFormat& videoFormat, JobView& jobView, const QImage* menuStill)
        : format(videoFormat),
          view(jobView),
          still(menuStill),
          stillPending(menuStill && !menuStill->isNull()) {}
    const VideoFormat& format;
    JobView& view;
    const QImage* still;  // the menu still; null for a segment
    bool stillPending;    // the still has not been handed to the converter yet
    TvcHandle converter = nullptr;
    TvcListHandle videoList = nullptr;
    TvcListHandle audioList = nullptr;
    long long totalFrames = 0;
    long long totalSamples = 0;
    QImage preview{kPreviewWidth, kPreviewHeight, QImage::Format_RGB32};
    std::exception_ptr failure;  // first exception thrown by the program inside a callback
    std::string writeFailure;    // the library's text when the output file could not be written
};
ConverterState* active = nullptr;

// Runs program code inside a library callback: an exception must not unwind through the library, so
// it is kept for the caller and the conversion is stopped.
template <class F>
void Shielded(F&& body) {
    if (!active)
        return;
    try {
        body(*active);
    } catch (...) {
        if (!active->failure)
            active->failure = std::current_exception();
        TvcAbort(active->converter);
    }
}

std::string TimeText(double seconds) {
    std::vector<char> buffer(kTimeBuffer, '\0');
    TvcMakeTimeStr(seconds, buffer.data());
    return buffer.data();
}

[[noreturn]] void CannotReadInput(int32_t index) {
    throw std::runtime_error("cannot read input " + std::to_string(index) +
                             " of the list: " + TvcGetErrorStr());
}

// The buffer is sized to the name, so a path of any length the file system takes is converted; a
// name the library cannot hand over is an error, never a source that looks finished.
void AnswerFromList(TvcListHandle list, TvcSourceHandle source, int32_t index) {
    const int32_t length = TvcListGetNameLength(list, index);
    if (length < 0) {
        if (TvcGetError() != 0)
            CannotReadInput(index);
        TvcSourceFinished(source);
        return;
    }
    std::vector<char> buffer(size_t(length) + 1, '\0');
    if (TvcListCopyName(list, index, buffer.data(), int32_t(buffer.size())) == 0)
        CannotReadInput(index);
    TvcSourceSetFile(source, buffer.data());
}

void SegmentVideoSource(TvcSourceHandle source, int32_t index) {
    Shielded([&](ConverterState& s) { AnswerFromList(s.videoList, source, index); });
}

void SegmentAudioSource(TvcSourceHandle source, int32_t index) {
    Shielded([&](ConverterState& s) { AnswerFromList(s.audioList, source, index); });
}

void FramePreview(TvcHandle, TvcImageHandle image, int64_t) {
    Shielded([&](ConverterState& s) {
        TvcCanvas canvas{s.preview.bits(), s.preview.width(), s.preview.height(),
                         int32_t(s.preview.bytesPerLine())};
        TvcImgShowInRect(image, &canvas, 0, 0, s.preview.width(), s.preview.height(), 0);
        s.view.showPreview(s.preview);
    });
}

void IgnoreVideo(TvcHandle, TvcImageHandle, int64_t) {}
void IgnoreAudio(TvcHandle, const int16_t*, int32_t) {}

// A frame of FrameWidth x FrameHeight, black, with the menu picture copied 1:1 from its top-left corner,
// as a top-down 32-bit bitmap.
std::vector<uint8_t> MenuStillBitmap(const QImage& picture, int width, int height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("the frame size is not set");
    std::vector<uint8_t> dib(sizeof(TvcBitmapInfoHeader) + size_t(width) * height * 4, 0);
    TvcBitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = width;
    header.height = -height;
    header.planes = 1;
    header.bitCount = 32;
    std::memcpy(dib.data(), &header, sizeof header);
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    uint8_t* rows = dib.data() + sizeof header;
    const int copyWidth = std::min(width, source.width());
    for (int y = 0; y < std::min(height, source.height()); ++y)
        std::memcpy(rows + size_t(y) * width * 4, source.constScanLine(y), size_t(copyWidth) * 4);
    return dib;
}

void MenuStillSource(TvcSourceHandle source, int32_t) {
    Shielded([&](ConverterState& s) {
        if (s.stillPending) {
            const std::vector<uint8_t> dib =
                MenuStillBitmap(*s.still, s.format.FrameWidth, s.format.FrameHeight);
            s.stillPending = false;
            TvcSourceSetDIB(source, dib.data());
            TvcSourceSetFrameRate(source, 1.0 / 3.0);  // one picture for 3 seconds
        } else {
            TvcSourceFinished(source);
        }
    });
}

void ConversionProgress(TvcHandle converter, int32_t code, int64_t framesDone, int64_t samplesDone) {
    Shielded([&](ConverterState& s) {
        std::string line;
        switch (code) {
            case TVC_PROGRESS_DONE:
                line = "Processing time: " + TimeText(TvcGetElapsedTime(converter));
                break;
            case TVC_PROGRESS_PREPARING:
                line = "Preparing conversion...";
                break;
            case TVC_PROGRESS_REDUCING:
                line = "Reducing colors, done frames: " + std::to_string(framesDone);
                break;
            case TVC_PROGRESS_FRAMES:
                line =
                    "Frame: " + std::to_string(framesDone) + ", Sample: " + std::to_string(samplesDone) +
                    ", Time Left: " + TimeText(TvcGetRemainingTime(converter, s.totalFrames, s.totalSamples));
                break;
            default:
                line = "Unrecognized status code";
                break;
        }
        s.view.reportStatus(line);
        if (code == TVC_PROGRESS_FRAMES && !s.still) {
            // The bar never raises: without a frame total it stays where it is.
            try {
                if (s.totalFrames > 0) {
                    const long long percent = framesDone * 100 / s.totalFrames;
                    s.view.setSegmentPercent(int(std::clamp(percent, 0LL, 100LL)));
                }
                s.view.processEvents();
            } catch (...) {
            }
        }
    });
}

void ConversionError(TvcHandle, int32_t code, int32_t* reply) {
    // Every error is let pass: the conversion makes what it can. A file that cannot be written is the
    // exception: it ends the conversion, and the caller ends the job with its own message.
    if (reply)
        *reply = TVC_REPLY_CONTINUE;
    Shielded([&](ConverterState& s) {
        if (code == TVC_ERR_OUTPUT) {
            if (s.writeFailure.empty())
                s.writeFailure = TvcGetErrorStr();
            return;
        }
        if (!s.still)
            return;
        s.view.showMessage("err1");
    });
}

// The cause in the library's "cannot write <file>: <cause>" (or "cannot finish"); its whole text if
// it reads otherwise.
std::string WriteCause(const std::string& text, const std::string& output) {
    for (const char* verb : {"cannot write ", "cannot finish "}) {
        const std::string prefix = verb + output + ": ";
        if (text.rfind(prefix, 0) == 0)
            return text.substr(prefix.size());
    }
    return text;
}

class BusyCursor {
  public:
    explicit BusyCursor(JobView& view) : view_(view) { view_.setBusyCursor(true); }
    ~BusyCursor() {
        try {
            view_.setBusyCursor(false);
        } catch (...) {
        }
    }

  private:
    JobView& view_;
};

class ActiveConversion {
  public:
    explicit ActiveConversion(ConverterState& state) {
        if (active)
            throw std::logic_error("a conversion is already running");
        active = &state;
    }
    ~ActiveConversion() { active = nullptr; }
};

template <class T, class D>
std::unique_ptr<T, D> Made(T* handle, const char* what) {
    if (!handle)
        throw std::runtime_error(std::string("cannot create the ") + what + ": " + TvcGetErrorStr());
    return std::unique_ptr<T, D>(handle);
}

// Steps shared by both operations once the converter is set up: totals, output, format, conversion.
void Run(ConverterState& s, const std::string& output) {
    s.totalFrames = TvcListGetFrameCount(s.videoList);
    s.totalSamples = TvcListGetSampleCount(s.audioList);
    s.view.reportStatus("Total frames:  " + std::to_string(s.totalFrames));
    s.view.reportStatus("Total samples: " + std::to_string(s.totalSamples));
    TvcVideoSetFileName(s.converter, output.c_str());
    TvcAudioSetFileName(s.converter, output.c_str());
    TvcSetFormatPreset(s.converter, TVC_PRESET_DVD, s.format.TvStandard == "NTSC" ? 1 : 0);
    if (s.still)
        TvcAudioSetFormat(s.converter, 48000, 2, 16);
    TvcVideoSetAspectRatio(s.converter, s.format.AspectCode);
    // The rate chosen for the disc applies to the segments; the menu still needs few bits at any rate.
    if (!s.still && s.format.VideoBitRate > 0 && !TvcVideoSetBitRate(s.converter, s.format.VideoBitRate))
        throw std::invalid_argument("video bit rate " + std::to_string(s.format.VideoBitRate) + ": " +
                                    TvcGetErrorStr());
    s.view.reportStatus("Starting conversion...");
    TvcConvert(s.converter);
    // A file that could not be written is told once, by the exception below.
    if (TvcGetError() != 0 && s.writeFailure.empty())
        s.view.reportStatus(TvcGetErrorStr());
    s.view.reportStatus("Conversion ended.");
    if (s.failure)
        std::rethrow_exception(s.failure);
    if (!s.writeFailure.empty())
        throw WriteFailure(output, WriteCause(s.writeFailure, output));
}

// One converter with its two input lists, owned for the length of one conversion. Sound, progress and
// errors are handled alike by both operations; only the picture's source and sink differ.
struct OwnedConverter {
    OwnedConverter(ConverterState& state, TvcSourceFunc videoSource, TvcVideoFunc videoFunc)
        : converter(Made<TvcConverter, ConverterFree>(TvcCreate(), "converter")),
          videoList(Made<TvcList, ListFree>(TvcListCreate(), "video list")),
          audioList(Made<TvcList, ListFree>(TvcListCreate(), "audio list")) {
        state.converter = converter.get();
        state.videoList = videoList.get();
        state.audioList = audioList.get();
        TvcAssignVideoSource(state.converter, videoSource);
        TvcAssignVideoFunc(state.converter, videoFunc);
        TvcAssignAudioSource(state.converter, SegmentAudioSource);
        TvcAssignAudioFunc(state.converter, IgnoreAudio);
        TvcAssignProgress(state.converter, ConversionProgress);
        TvcAssignError(state.converter, ConversionError);
    }
    ConverterPtr converter;
    ListPtr videoList;
    ListPtr audioList;
};

}  // namespace

void ConvertSegment(const RecordedSegment& segment, const VideoFormat& format, JobView& view) {
    ConverterState state(format, view, nullptr);
    ActiveConversion guard(state);
    OwnedConverter owned(state, SegmentVideoSource, FramePreview);
    BusyCursor busy(view);
    // The same recording feeds both streams.
    TvcListAdd(state.videoList, segment.avi.c_str(), TVC_LIST_VIDEO, 0, 0);
    TvcListAdd(state.audioList, segment.avi.c_str(), TVC_LIST_AUDIO, 0, 0);
    Run(state, segment.mpg);
}

void ConvertMenuStill(const QImage& still, const std::string& menuVideoFile, const VideoFormat& format,
                      const std::string& programFolder, JobView& view) {
    ConverterState state(format, view, &still);
    ActiveConversion guard(state);
    OwnedConverter owned(state, MenuStillSource, IgnoreVideo);
    BusyCursor busy(view);
    // The picture comes from MenuStillSource; the list only carries the video entry.
    TvcListAdd(state.videoList, "", TVC_LIST_VIDEO, 0, 0);
    const std::string silence = programFolder + "nosound.mp3";
    TvcListAdd(state.audioList, silence.c_str(), TVC_LIST_AUDIO, 0, 0);
    Run(state, menuVideoFile);
}

}  // namespace slidora

/*
 * Loads FFmpeg's shared libraries at run time and decodes the first picture of a video file
 * through them. load() opens five libraries with dlopen and resolves every function in the list
 * into an Api table through dlsym. The table is published only when every function resolves, and
 * decodeFirstFrame returns a null image until then. Decoding goes from opening the container, to
 * the best video stream, to an opened decoder, to a send/receive loop, and finally to swscale
 * writing straight into a QImage. Each FFmpeg object is held by a unique_ptr with its matching
 * free function, so every early return releases what was made so far.
 */
#include "ffmpeg_decoder.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/version_major.h>
#include <libswscale/swscale.h>
}

namespace slidora {

// The headers only lend the types; every function comes from dlsym, so the libraries' major versions
// must be the ones these headers describe.
#define SLIDORA_FFMPEG_FUNCTIONS(X)  \
    X(av_frame_alloc)                \
    X(av_frame_free)                 \
    X(av_packet_alloc)               \
    X(av_packet_free)                \
    X(av_packet_unref)               \
    X(avcodec_find_decoder)          \
    X(avcodec_alloc_context3)        \
    X(avcodec_free_context)          \
    X(avcodec_parameters_to_context) \
    X(avcodec_open2)                 \
    X(avcodec_send_packet)           \
    X(avcodec_receive_frame)         \
    X(avformat_open_input)           \
    X(avformat_find_stream_info)     \
    X(av_find_best_stream)           \
    X(av_read_frame)                 \
    X(avformat_close_input)          \
    X(sws_getContext)                \
    X(sws_scale)                     \
    X(sws_freeContext)

namespace {

// Builds the versioned library name: stem "avcodec" with major 60 gives "libavcodec.so.60". Only a
// library of the header's major version can be opened.
std::string SonameOf(const char* stem, int major) {
    return std::string("lib") + stem + ".so." + std::to_string(major);
}

// Load order matters: later libraries find their dependencies among those already loaded.
struct LibrarySpec {
    const char* stem;
    int major;
};
const LibrarySpec kLibraries[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                  {"swresample", LIBSWRESAMPLE_VERSION_MAJOR},
                                  {"swscale", LIBSWSCALE_VERSION_MAJOR},
                                  {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                  {"avformat", LIBAVFORMAT_VERSION_MAJOR}};

// Directories and other non-regular files count as absent.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct FfmpegDecoder::Api {
    std::vector<void*> handles;
// Each pointer takes the exact type of the header's declaration through decltype, so calls through
// the table are checked against the headers. All pointers start null.
#define SLIDORA_DECLARE(name) decltype(&::name) name = nullptr;
    SLIDORA_FFMPEG_FUNCTIONS(SLIDORA_DECLARE)
#undef SLIDORA_DECLARE

    ~Api() {
        // Closes in reverse of load order, so each library goes before the ones it depends on.
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            dlclose(*it);
    }
};

FfmpegDecoder::FfmpegDecoder() = default;
FfmpegDecoder::~FfmpegDecoder() = default;

bool FfmpegDecoder::loaded() const {
    return api_ != nullptr;
}

// The old table is dropped first, so a failed reload leaves loaded() false rather than keeping the
// previous libraries. Handles opened before a failure are closed when the local api is destroyed.
bool FfmpegDecoder::load(const std::string& libFolder) {
    api_.reset();
    error_.clear();
    auto api = std::make_unique<Api>();
    std::string folder = libFolder;
    // Adds the trailing slash, so "lib" and "lib/" give the same paths.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The program's own folder wins only when it holds the whole set.
    bool useFolder = !libFolder.empty();
    // A single missing file turns useFolder off. Then bare names are passed to dlopen, which
    // searches the system's library paths for all five.
    for (const LibrarySpec& lib : kLibraries)
        useFolder = useFolder && FileExists(folder + SonameOf(lib.stem, lib.major));
    for (const LibrarySpec& lib : kLibraries) {
        const std::string name = (useFolder ? folder : std::string()) + SonameOf(lib.stem, lib.major);
        // RTLD_NOW makes unresolved symbols fail here rather than at first use. RTLD_LOCAL keeps
        // the symbols out of the global scope, which is why find searches each handle itself.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            // dlerror may return null; the name tried is reported instead.
            error_ = why ? why : name;
            return false;
        }
        api->handles.push_back(handle);
    }
    // Handles are tried in load order and the first match wins. On a miss the symbol's name goes
    // into error_.
    auto find = [&](const char* symbol) -> void* {
        for (void* handle : api->handles)
            if (void* p = dlsym(handle, symbol))
                return p;
        error_ = std::string("missing symbol ") + symbol;
        return nullptr;
    };
// Returns false from load at the first unresolved function. The local api then closes its handles
// and api_ stays null.
#define SLIDORA_RESOLVE(name)                                     \
    api->name = reinterpret_cast<decltype(&::name)>(find(#name)); \
    if (!api->name)                                               \
        return false;
    SLIDORA_FFMPEG_FUNCTIONS(SLIDORA_RESOLVE)
#undef SLIDORA_RESOLVE
    api_ = std::move(api);
    return true;
}

QImage FfmpegDecoder::decodeFirstFrame(const std::string& path) const {
    if (!api_)
        return {};
    const Api& f = *api_;

    AVFormatContext* rawFormat = nullptr;
    if (f.avformat_open_input(&rawFormat, path.c_str(), nullptr, nullptr) < 0)
        return {};
    // avformat_close_input takes a pointer to the pointer, so the deleter passes the address of
    // its own copy.
    auto closeFormat = [&f](AVFormatContext* c) { f.avformat_close_input(&c); };
    std::unique_ptr<AVFormatContext, decltype(closeFormat)> format(rawFormat, closeFormat);
    if (f.avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    // With -1 for both the wanted and the related stream, FFmpeg picks the stream. A negative
    // result means there is no video stream.
    const int stream = f.av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return {};
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    const AVCodec* codec = f.avcodec_find_decoder(par->codec_id);
    if (!codec)
        return {};

    auto freeCodec = [&f](AVCodecContext* c) { f.avcodec_free_context(&c); };
    std::unique_ptr<AVCodecContext, decltype(freeCodec)> decoder(f.avcodec_alloc_context3(codec), freeCodec);
    // These run in order, short-circuiting: the allocation check, then copying the stream's
    // parameters, then opening the decoder.
    if (!decoder || f.avcodec_parameters_to_context(decoder.get(), par) < 0 ||
        f.avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};

    auto freePacket = [&f](AVPacket* p) { f.av_packet_free(&p); };
    auto freeFrame = [&f](AVFrame* p) { f.av_frame_free(&p); };
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(f.av_packet_alloc(), freePacket);
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(f.av_frame_alloc(), freeFrame);
    if (!packet || !frame)
        return {};

    // The usual send/receive loop; a null packet at the end flushes the decoder's delayed frames.
    bool got = false;
    bool flushed = false;
    // Ends at the first decoded frame or after the flush round, whichever comes first.
    while (!got && !flushed) {
        const int read = f.av_read_frame(format.get(), packet.get());
        if (read < 0) {
            // End of input (or a read error) sends the null packet. One receive call follows, and
            // then the loop ends whether it produced a frame or not.
            f.avcodec_send_packet(decoder.get(), nullptr);
            flushed = true;
        } else if (packet->stream_index == stream) {
            const int sent = f.avcodec_send_packet(decoder.get(), packet.get());
            // The packet is reused on the next read, so its data is released right after sending.
            f.av_packet_unref(packet.get());
            // EAGAIN means the decoder wants output taken first. The receive call below does that.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return {};
        } else {
            f.av_packet_unref(packet.get());
            // Packets of other streams skip the receive call entirely.
            continue;
        }
        const int received = f.avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            got = true;
        else if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
            return {};
    }
    if (!got || frame->width <= 0 || frame->height <= 0)
        return {};

    // Source and destination sizes match, so the scaler only converts the frame's pixel format
    // into the image's 32-bit pixels.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    auto freeScaler = [&f](SwsContext* s) { f.sws_freeContext(s); };
    std::unique_ptr<SwsContext, decltype(freeScaler)> scaler(
        f.sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                         frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr),
        freeScaler);
    if (!scaler)
        return {};
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    // Uses the image's own line length so rows land where QImage expects them.
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    f.sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return image;
}

}  // namespace slidora

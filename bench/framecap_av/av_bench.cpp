// Capture benchmark: a slide-like show on a private Xvfb, captured at 30 fps with device sound from a
// private PulseAudio, once through the library (a given compressor) and once through `ffmpeg -f x11grab
// -c:v msvideo1`. Prints slots, real frames written, processor time and PSNR against grabbed frames.
//
//   framecap_av_bench WIDTH HEIGHT SECONDS FOURCC...
//   framecap_av_bench --draw WIDTH HEIGHT    (the show, run as a child)
//   framecap_av_bench --big FOLDER           (an uncompressed AVI beyond 1 GB, read back by ffprobe/ffmpeg)
//   framecap_av_bench --encode WIDTH HEIGHT  (compressors alone: processor time per frame, ours and FFmpeg's)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/wave_format.h"
#include "avi/avi_reader.h"
#include "avi/avi_writer.h"
#include "avi/video_compressor.h"
#include "child_process.h"
#include "framecap.h"
#include "media_tools.h"
#include "pulse_server.h"
#include "shell_command.h"
#include "xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fc = slidora::framecap;

// The show: a new slide (text-like bars) every 2 s and a small animation every frame.
int Draw(int width, int height) {
    // Opens the display named by DISPLAY, which main exports for the Xvfb before starting this
    // child.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps any window manager from moving or framing the window, so it stays at
    // 0,0 covering the captured area.
    attributes.override_redirect = True;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    std::vector<char> pixels;
    // Never returns: the parent ends this process with StopChild.
    for (int tick = 0;; ++tick) {
        // At 33 ms per tick, 60 ticks make a new slide about every 2 s. tick/6 picks slide indices
        // 0, 10, 20 and so on, so tick 120 draws slide 20.
        if (tick % 60 == 0) {
            // Slide frames are bottom-up; X images top-down: draw it upside down, content is what counts.
            const auto frame = fc::test::SlideFrame(width, height, tick / 6);
            pixels.assign(frame.begin(), frame.end());
            // Wraps the vector's pixels as a 24-bit image with 32 bits per pixel and rows width*4
            // bytes apart.
            XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                         pixels.data(), unsigned(width), unsigned(height), 32, width * 4);
            XPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
            // XDestroyImage frees data too; clearing it first leaves the buffer to the vector.
            image->data = nullptr;
            XDestroyImage(image);
        }
        // 0x10101 adds one to each of red, green and blue. Over 64 ticks the colour goes from
        // 0x2040c0 up to 0x5f7fff without any channel overflowing.
        XSetForeground(display, gc, 0x2040c0 + unsigned(tick % 64) * 0x10101);
        // A 120x40 block moves 9 pixels right per tick, wrapping within width-120. It steps 4
        // pixels down over 40 ticks, starting from a third of the height. The width must exceed
        // 120.
        XFillRectangle(display, window, gc, (tick * 9) % (width - 120), height / 3 + (tick % 40) * 4, 120,
                       40);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
}

// Sums user and system time. RUSAGE_SELF covers all of this process's threads; RUSAGE_CHILDREN
// covers only children that have ended and been waited for.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Grabbed frames kept for the quality figure: every 45th slot.
struct Kept {
    std::mutex mutex;                                // guards frames
    std::map<int32_t, std::vector<uint8_t>> frames;  // slot -> bottom-up BGRX pixels
    // Read by KeepFrame to learn the current slot; set before each capture.
    GrabCapture capture = nullptr;
    // Bytes copied per frame, width*height*4.
    size_t bytes = 0;
} kept;

// Runs as the video callback, and the slot is the capture's frame count at call time. Slots 5, 50,
// 95 and so on are kept, each copied whole under the mutex.
void KeepFrame(GrabFrameInfo* info, int32_t) {
    const int32_t slot = GrabGetFrameCount(kept.capture);
    if (slot % 45 != 5)
        return;
    std::lock_guard lock(kept.mutex);
    const auto* bits = static_cast<const uint8_t*>(info->bits);
    kept.frames[slot].assign(bits, bits + kept.bytes);
}

// Compares row height-1-y of the bottom-up frame with row y of the top-down one, over the first
// three bytes of each 4-byte pixel. Identical frames give 99 dB; a mean squared error of 1 gives
// 10*log10(65025), about 48.1 dB.
double Psnr(const std::vector<uint8_t>& bottomUp, const std::vector<uint8_t>& topDown, int width,
            int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d =
                    double(bottomUp[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + size_t(c)]) -
                    topDown[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
                sum += d * d;
            }
    const double mse = sum / (double(width) * height * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Mean PSNR of the kept frames in a file: the k-th non-empty sample is the k-th decoded frame.
double FilePsnr(const std::string& file, int width, int height) {
    fc::AviReader reader(file);
    // Maps every chunk (slot) to the decoded frame it shows, where an empty chunk repeats the
    // previous one. Chunk sizes 900, 0, 700 give 0, 0, 1; slots before the first frame stay -1.
    std::vector<int32_t> sampleOfSlot(reader.chunkCount(0), -1);
    int32_t decoded = 0, last = -1;
    for (uint32_t i = 0; i < reader.chunkCount(0); ++i) {
        if (reader.chunkSize(0, i) > 0)
            last = decoded++;
        sampleOfSlot[i] = last;
    }
    // Only the frames we compare are decoded to raw pictures (all of them would fill the disk).
    std::vector<std::pair<int32_t, int32_t>> pairs;  // slot, decoded index
    std::string select;
    for (const auto& [slot, pixels] : kept.frames) {
        // Skips kept slots that the file does not reach or that come before its first frame.
        if (size_t(slot) >= sampleOfSlot.size() || sampleOfSlot[size_t(slot)] < 0)
            continue;
        const int32_t index = sampleOfSlot[size_t(slot)];
        // The map yields slots in ascending order. A slot showing the same frame as the previous
        // kept one would ask select for that frame twice, so only the first is paired.
        if (!pairs.empty() && pairs.back().second == index)
            continue;
        pairs.push_back({slot, index});
        // Builds terms such as eq(n\,3)+eq(n\,8); the comma is escaped for the filter graph.
        select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(index) + ")";
    }
    const std::string raw = file + ".sel";
    // passthrough stops ffmpeg from duplicating frames to fill the gaps. The k-th raw picture is
    // therefore the k-th selected frame, written top-down as bgra.
    slidora::test::RunShellCommand("ffmpeg -nostdin -v error -y -i '" + file + "' -vf \"select=" + select +
                                   "\" -vsync passthrough -f rawvideo -pix_fmt bgra '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    const size_t frameSize = size_t(width) * size_t(height) * 4;
    double sum = 0;
    int n = 0;
    // Stops at whichever runs out first: the pairs or the complete pictures ffmpeg wrote.
    for (size_t k = 0; k < pairs.size() && (k + 1) * frameSize <= bytes.size(); ++k) {
        const std::vector<uint8_t> frame(bytes.begin() + ptrdiff_t(k * frameSize),
                                         bytes.begin() + ptrdiff_t((k + 1) * frameSize));
        sum += Psnr(kept.frames[pairs[k].first], frame, width, height);
        ++n;
    }
    // 0 when no frame could be compared.
    return n ? sum / n : 0;
}

// FFmpeg's own msvideo1 encoder on the very frames we kept: its picture quality on the same input.
double FfmpegEncoderPsnr(const std::string& folder, int width, int height) {
    // Writes the kept frames top-down by flipping their rows and encodes them with FFmpeg's
    // msvideo1. It then decodes the result and compares the n-th decoded frame with the n-th kept
    // frame in slot order.
    const std::string raw = folder + "/kept.bgra", avi = folder + "/kept_ffmpeg.avi";
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& [slot, pixels] : kept.frames)
            for (int y = height - 1; y >= 0; --y)
                out.write(reinterpret_cast<const char*>(&pixels[size_t(y) * size_t(width) * 4]), width * 4);
    }
    slidora::test::RunShellCommand("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s " +
                                   std::to_string(width) + "x" + std::to_string(height) + " -i " + raw +
                                   " -c:v msvideo1 " + avi);
    const auto frames = fc::test::DecodeVideo(avi, width, height);
    double sum = 0;
    int n = 0;
    for (const auto& [slot, pixels] : kept.frames) {
        if (size_t(n) >= frames.size())
            break;
        sum += Psnr(pixels, frames[size_t(n)], width, height);
        ++n;
    }
    return n ? sum / n : 0;
}

void CaptureWithLibrary(const std::string& folder, uint32_t codec, int width, int height, int seconds) {
    GrabCapture capture = GrabCreateCaptureA(nullptr);
    // Resets the shared Kept state before the capture starts, since KeepFrame reads it from the
    // capture's callbacks.
    kept.capture = capture;
    kept.frames.clear();
    kept.bytes = size_t(width) * size_t(height) * 4;
    const std::string output = folder + "/library_" + fc::FourCCText(codec) + ".avi";
    GrabSetInput(capture, 0, 0, nullptr);
    GrabSetCaptureFrameRate(capture, 30, 1, 1);
    GrabSetAviVideoCodec(capture, codec);
    GrabSetAudioSource(capture, 1);
    GrabSetAudioCaptureDevice(capture, -1);
    GrabSetVideoCallback(capture, KeepFrame, 0, 0);
    // Temporary files go into the benchmark folder and are removed with it at the end.
    GrabSetTempFolderA(capture, (folder + "/").c_str(), "b");
    GrabSetFileNameA(capture, output.c_str());
    // RUSAGE_SELF includes the library's own threads, its compressor among them.
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = Clock::now();
    if (!GrabStartCapture(capture)) {
        std::printf("start failed: %d\n", GrabGetLastError(capture));
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    GrabStopCapture(capture);
    // Waits for the idle state before the file is read below.
    while (GrabGetCaptureState(capture) != GRAB_STATE_IDLE)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    const int32_t slots = GrabGetFrameCount(capture), dropped = GrabGetDroppedFrameCount(capture);
    const int32_t error = GrabGetLastError(capture);
    GrabDestroyCapture(capture);
    uint32_t written = 0;
    fc::AviReader reader(output);
    // Non-empty chunks are real frames; empty ones mark slots that repeat the previous frame.
    for (uint32_t i = 0; i < reader.chunkCount(0); ++i)
        written += reader.chunkSize(0, i) > 0;
    int rate = 0;
    // Seconds of sound: the samples over the decoded rate, with a zero rate taken as 1.
    const double audio = double(fc::test::DecodeAudio(output, rate).size()) / (rate ? rate : 1);
    std::printf(
        "library %s %dx%d: error %d, slots %d, dropped %d (%.2f%%), real frames %u, audio %.2f s for "
        "%.2f s video, cpu %.1f s over %.1f s (%.0f%% of a core), PSNR %.2f dB, file %.1f MB\n",
        fc::FourCCText(codec).c_str(), width, height, error, slots, dropped,
        100.0 * dropped / (slots ? slots : 1), written, audio, slots / 30.0, cpu, wall, 100 * cpu / wall,
        FilePsnr(output, width, height), double(std::filesystem::file_size(output)) / 1e6);
    std::fflush(stdout);
}

void CaptureWithFfmpeg(const std::string& folder, const std::string& display, int width, int height,
                       int seconds) {
    const std::string output = folder + "/ffmpeg_x11grab.avi";
    const std::string command = "ffmpeg -nostdin -v error -y -f x11grab -framerate 30 -video_size " +
                                std::to_string(width) + "x" + std::to_string(height) + " -i " + display +
                                " -t " + std::to_string(seconds) + " -c:v msvideo1 " + output;
    // ffmpeg runs as a child, so its processor time shows up under RUSAGE_CHILDREN once it has
    // been waited for.
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    // The capture runs for `seconds`; the limit only guards against a hung ffmpeg.
    slidora::test::RunShellCommand(command, seconds + 300);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
    // ffprobe prints the video packet count alone, and atoi reads it as the real frames.
    const std::string packets = slidora::test::RunShellCommand(
                                    "ffprobe -v error -count_packets -select_streams v:0 "
                                    "-show_entries stream=nb_read_packets -of csv=p=0 " +
                                    output)
                                    .output;
    // At 30 fps, seconds*30 is the slot count a full capture would give.
    std::printf(
        "ffmpeg x11grab msvideo1 %dx%d: real frames %d of %d slots, cpu %.1f s over %.1f s (%.0f%% of a "
        "core)\n",
        width, height, atoi(packets.c_str()), seconds * 30, cpu, wall, 100 * cpu / wall);
    std::fflush(stdout);
}

}  // namespace

// 160 of 200 full frames of 1920x1080 (1.3 GB) with sound: the file must cross into OpenDML chunks and stay
// readable by peers.
int BigFile(const std::string& folder) {
    const std::string path = folder + "/big.avi";
    const int width = 1920, height = 1080;
    const uint32_t frames = 200;
    {
        fc::AviWriter writer(path);
        fc::AviStreamHeader video;
        video.type = fc::kStreamVideo;
        video.handler = fc::MakeFourCC("DIB ");
        video.rate = 30;
        // Uncompressed 32-bit frames of 1920*1080*4 = 8,294,400 bytes each.
        writer.addStream(video, fc::MakeBitmapFormat(width, height, 32, 0, width * height * 4));
        fc::AviStreamHeader audio;
        audio.type = fc::kStreamAudio;
        // rate/scale gives 22050 blocks per second of 2 bytes each, matching the mono 16-bit 22050
        // Hz format.
        audio.scale = 2;
        audio.rate = 44100;
        audio.sampleSize = 2;
        writer.addStream(audio, fc::WaveFormat::Pcm(22050, 1, 16).bytes);
        // 735 samples per frame is 22050/30, so each write covers one frame's sound and starts at
        // i*735.
        const std::vector<int16_t> sound(735, 500);
        for (uint32_t i = 0; i < frames; ++i) {
            writer.writeSample(1, i * 735, sound.data(), sound.size() * 2, true);
            const auto frame = fc::test::SlideFrame(width, height, int(i));
            // Frames with i%5 == 2 are skipped, which writes 160 of the 200, about 1.33 GB of
            // video.
            if (i % 5 != 2)
                writer.writeSample(0, i, frame.data(), frame.size(), true);
        }
        writer.close();
    }
    const auto size = std::filesystem::file_size(path);
    const std::string nb = fc::test::ProbeStream(path, "v", "nb_frames");
    const std::string errors = fc::test::DecodeErrors(path);
    int rate = 0;
    const size_t samples = fc::test::DecodeAudio(path, rate).size();
    std::printf("big file: %.2f GB, nb_frames %s of %u, audio samples %zu of %u, decode errors: %s\n",
                double(size) / 1e9, nb.c_str(), frames, samples, frames * 735,
                errors.empty() ? "none" : errors.c_str());
    std::filesystem::remove(path);
    // Succeeds only when ffprobe reports 200 frames, decoding finds no error and all 147000
    // samples come back.
    return nb == std::to_string(frames) && errors.empty() && samples == frames * 735 ? 0 : 1;
}

// Processor time of the compressors alone on 90 slide-like frames (a slide change every 10 frames and a
// moving square), which does not depend on how busy the machine is.
int EncodeSpeed(int width, int height) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 90; ++i)
        frames.push_back(fc::test::SlideFrame(width, height, i));
    for (const char* code : {"MSVC", "qvsc"}) {
        fc::CompressorSettings s;
        // Views the four-letter literal as the char[5] it is, NUL included, for MakeFourCC.
        s.codec = fc::MakeFourCC(*reinterpret_cast<const char(*)[5]>(code));
        s.width = width;
        s.height = height;
        s.rateNum = 30;
        auto compressor = fc::MakeVideoCompressor(s);
        std::vector<fc::CompressedSample> out;
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        for (const auto& f : frames) {
            fc::RawFrame raw;
            raw.bits = f.data();
            raw.width = width;
            raw.height = height;
            compressor->compress(raw, out);
            // Clearing the output each frame keeps its growth out of the timing; finish then
            // drains what the compressor still holds.
            out.clear();
        }
        compressor->finish(out);
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
        std::printf("%s %dx%d: %.1f ms of processor time per frame (%.0f frames per processor second)\n",
                    code, width, height, 1000 * cpu / 90, 90 / cpu);
    }
    // mkdtemp fills in the XXXXXX in place and creates the folder.
    char pattern[] = "/tmp/framecap-encode-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    {
        std::ofstream raw(folder + "/frames.bgra", std::ios::binary);
        // The frames are written bottom-up as they come, so FFmpeg sees them flipped; for timing
        // that does not matter.
        for (const auto& f : frames)
            raw.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    }
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    // One thread and a null output limit the figure to a single encoding thread with nothing
    // written, counted under RUSAGE_CHILDREN.
    slidora::test::RunShellCommand("ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgra -s " +
                                   std::to_string(width) + "x" + std::to_string(height) + " -i " + folder +
                                   "/frames.bgra -threads 1 -c:v msvideo1 -f null -");
    const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
    std::printf(
        "ffmpeg msvideo1 %dx%d: %.1f ms of processor time per frame (%.0f frames per processor second)\n",
        width, height, 1000 * cpu / 90, 90 / cpu);
    std::filesystem::remove_all(folder);
    return 0;
}

// --draw is how main re-runs this program as the show's child.
int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--encode")
        return EncodeSpeed(atoi(argv[2]), atoi(argv[3]));
    if (argc >= 4 && std::string(argv[1]) == "--draw")
        return Draw(atoi(argv[2]), atoi(argv[3]));
    if (argc >= 3 && std::string(argv[1]) == "--big")
        return BigFile(argv[2]);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS FOURCC...\n", argv[0]);
        return 2;
    }
    const int width = atoi(argv[1]), height = atoi(argv[2]), seconds = atoi(argv[3]);
    slidora::test::XvfbServer xvfb(width, height, 24);
    // Exporting the display and the sound server lets the show child and the library reach them.
    xvfb.exportDisplay();
    slidora::test::PulseServer pulse(440, 22050);
    pulse.exportServer();
    const pid_t show = slidora::test::StartChild({argv[0], "--draw", argv[1], argv[2]});
    // Gives the show a second to map its window before anything is captured.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    char pattern[] = "/tmp/framecap-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    for (int i = 4; i < argc; ++i) {
        // Packs the four characters little-endian, with the first character in the low byte.
        const uint32_t codec = uint32_t(uint8_t(argv[i][0])) | uint32_t(uint8_t(argv[i][1])) << 8 |
                               uint32_t(uint8_t(argv[i][2])) << 16 | uint32_t(uint8_t(argv[i][3])) << 24;
        CaptureWithLibrary(folder, codec, width, height, seconds);
        // This must run before the next CaptureWithLibrary, which clears the kept frames.
        if (codec == fc::MakeFourCC("MSVC"))
            std::printf("ffmpeg msvideo1 encoder on the same grabbed frames: PSNR %.2f dB\n",
                        FfmpegEncoderPsnr(folder, width, height));
    }
    // The show keeps running through ffmpeg's own capture and is stopped only afterwards.
    CaptureWithFfmpeg(folder, xvfb.display(), width, height, seconds);
    slidora::test::StopChild(show);
    std::filesystem::remove_all(folder);
    return 0;
}

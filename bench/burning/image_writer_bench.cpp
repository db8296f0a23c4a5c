// Measures the ISO image writer against genisoimage writing the same image alone (the reference).
// Usage: burning_image_bench DVD_FOLDER OUT_FOLDER [RUNS]
// Prints MB/s of each and their ratio; the best of RUNS runs counts (the machine is shared).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "burn_engine.h"
#include "image_file_device.h"
#include "tool_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Collects what the poll loop needs. end stays -1 until a completed, cancelled or error status
// arrives, and error keeps the text of the last write error. Every other event is ignored.
struct Sink : slidora::BurnEventHandler {
    int end = -1;
    std::string error;
    void OnWriteStatus(int s, int) override {
        if (s == slidora::kStatusCompleted || s == slidora::kStatusCancelled || s == slidora::kStatusError)
            end = s;
    }
    void OnTrackFileStatus(int, long, const std::string&) override {}
    void OnTrackFileWarning(const slidora::FileError&) override {}
    void OnWriteError(const slidora::WriteError& e) override {
        // Joins the description, the file's first text and the second device text with no
        // separator.
        error = e.description + e.file.text1 + e.deviceTexts[1];
    }
    void OnFileVerifyStart(long) override {}
    void OnFileVerify(int, const slidora::DataItem&, long, long) override {}
    void OnFileVerifyComplete(long, long) override {}
    void OnItemAdded(const slidora::DataItem&) override {}
    void OnItemReplaceFile(const slidora::DataItem&) override {}
    void OnLayoutReset() override {}
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Flushes the written file to disk so the synced reference includes that time; a file that cannot
// be opened is left unsynced without notice.
void SyncFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DVD_FOLDER OUT_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    std::string dvd = argv[1], out = argv[2];
    int runs = argc > 3 ? std::atoi(argv[3]) : 3;

    slidora::BurnEngineOptions options;
    options.scanDrives = false;
    slidora::BurnEngine engine(options);
    engine.InitializeDevices(0);
    // With drive scanning off, the cast takes device 0 to be the image-file device.
    auto& device = static_cast<slidora::ImageFileDevice&>(engine.DeviceAt(0));
    auto& image = engine.DataImage();
    for (const char* name : {"AUDIO_TS", "VIDEO_TS"})
        image.RootFolder().AddFiles(dvd + "/" + name + "/*.*", std::string("/") + name);
    image.GetVolumeDescriptor().SetVolumeId("BENCH");
    // Decimal megabytes, the unit of every MB/s figure below.
    double mb = image.ImageSize() / 1e6;

    // Runs a measurement runs times and keeps the shortest; a writer that cannot start reports 1e9
    // s, so it never wins.
    auto best = [&](auto&& once) {
        double b = 1e9;
        for (int i = 0; i < runs; ++i)
            b = std::min(b, once());
        return b;
    };
    std::string refIso = out + "/reference.iso";
    // genisoimage writing the same tree, with or without waiting for the data to reach the disk.
    auto genisoimage = [&](bool synced) {
        fs::remove(refIso);
        auto command = image.ImageCommand(false);
        // Inserts -o and the path right after the program name so genisoimage writes the image to
        // refIso.
        command.insert(command.begin() + 1, {"-o", refIso});
        auto t0 = Clock::now();
        int code = 0;
        std::string err;
        // Ten-minute limit; a failure is reported, but its time still counts.
        slidora::RunTool(command, 600000, code, err);
        if (code != 0)
            std::fprintf(stderr, "genisoimage failed: %s\n", err.c_str());
        if (synced)
            SyncFile(refIso);
        return Seconds(t0, Clock::now());
    };
    double reference = best([&] { return genisoimage(false); });
    double referenceSynced = best([&] { return genisoimage(true); });
    fs::remove(refIso);

    auto writer = [&](bool verify) {
        std::string iso = out + "/writer.iso";
        fs::remove(iso);
        device.SetTargetFile(iso);
        // Each run sets the target and the verify flag afresh, so the verified runs time the write
        // plus its verification.
        image.SetAutoVerify(verify);
        Sink sink;
        auto t0 = Clock::now();
        if (!image.StartWrite(device))
            return 1e9;
        // Polls in waits of up to 50 ms until the sink sees a final status; the clock stops after
        // the loop, so the time can include up to one wait past the end.
        while (sink.end < 0) {
            image.WaitForEvents(50);
            image.PollEvents(sink);
        }
        auto t1 = Clock::now();
        if (sink.end != slidora::kStatusCompleted)
            std::fprintf(stderr, "write failed: %s\n", sink.error.c_str());
        fs::remove(iso);
        // Removing the file falls outside the timed span.
        return Seconds(t0, t1);
    };
    double plain = best([&] { return writer(false); });
    double verified = best([&] { return writer(true); });

    std::printf("image: %.1f MB, best of %d runs\n", mb, runs);
    std::printf("genisoimage alone:              %6.3f s  %7.1f MB/s\n", reference, mb / reference);
    std::printf("genisoimage alone + fsync:      %6.3f s  %7.1f MB/s\n", referenceSynced,
                mb / referenceSynced);
    // The ratio is genisoimage's unsynced time over the writer's: 4 s against 5 s prints 0.80, and
    // above 1 means the writer is faster.
    std::printf("image writer (synced, renamed): %6.3f s  %7.1f MB/s  ratio to genisoimage %.2f\n", plain,
                mb / plain, reference / plain);
    std::printf("image writer + auto-verify:     %6.3f s  %7.1f MB/s\n", verified, mb / verified);
    return 0;
}

/*
 * Sets up authoring jobs and the external tools the authoring tests share. Job wires a work tree,
 * settings and the run's records into one AuthoringJob and makes the tree's sub-folders. Segment
 * helpers encode short solid-colour DVD MPEG-2 files with ffmpeg and keep one set per TV standard
 * for the whole test program. The menu-still converters turn the menu picture into the menu video,
 * either with ffmpeg or with the program's own conversion. Small helpers locate the program, tool
 * and system FFmpeg folders and run shell commands.
 */
#include "authoring_fixture.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "console_tool.h"
#ifdef SLIDORA_HAVE_CONVERSION
#include "conversion.h"
#endif

namespace slidora::test {

namespace fs = std::filesystem;

// Members are built in declaration order, and authoring is declared last, so every member handed
// to it is already constructed.
Job::Job(const std::string& workRoot, const std::string& programFolder, const std::string& standard,
         int aspectCode)
    : tree(WorkTree::At(workRoot)), authoring{tree,     settings,     segments, view,
                                              progress, authoringLog, slides} {
    settings.ProgramFolder = programFolder;
    settings.video.TvStandard = standard;
    settings.video.FrameWidth = 720;
    // PAL frames are 576 lines high; anything else gets NTSC's 480.
    settings.video.FrameHeight = standard == "PAL" ? 576 : 480;
    settings.video.AspectCode = aspectCode;
    // The bar starts at step 5 of 100, so the first step a run reports is 6, as the run tests
    // expect.
    progress.step = 5;
    progress.total = 100;
    // The sub-folders are made here because the authoring stage expects to find them.
    for (const std::string& folder : tree.subFolders())
        fs::create_directories(folder);
}

// Only the caption is set, to the given name; the other entry fields keep their defaults.
void Job::addSlides(const std::vector<std::string>& segmentFiles) {
    for (const std::string& s : segmentFiles) {
        SlideEntry e;
        e.caption = s;
        slides.push_back(e);
    }
}

// Replaces any earlier list. Each entry gets an empty source and the given converted file.
void Job::useSegments(const std::vector<std::string>& mpgFiles) {
    segments.clear();
    for (const std::string& mpg : mpgFiles)
        segments.push_back({"", mpg});
}

// The build's folder macro and "/" join as string literals at compile time.
std::string ProgramFolder() {
    return SLIDORA_TEST_PROGRAM_DIR "/";
}

std::string SystemFfmpegFolder() {
    // The exact library file name is loaded, so only that FFmpeg major version is found.
    void* handle = dlopen("libavformat.so.59", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error("the system's libavformat cannot be loaded");
    char origin[4096] = {};
    // RTLD_DI_ORIGIN writes the folder the library was loaded from into origin, which is zeroed
    // first so the text is terminated.
    const bool found = dlinfo(handle, RTLD_DI_ORIGIN, origin) == 0;
    // The folder name was already copied into origin, so closing the handle leaves it readable.
    dlclose(handle);
    if (!found)
        throw std::runtime_error("cannot tell where libavformat lies");
    // Returned without a trailing '/', so callers join names with fs::path's '/'.
    return origin;
}

std::string TestToolFolder() {
    return SLIDORA_TEST_TOOL_DIR "/";
}

int RunShell(const std::string& command, std::string* output, int timeLimitSeconds) {
    const ShellResult result = RunShellCommand(command, timeLimitSeconds);
    // The output is optional; pass nullptr to keep only the exit status.
    if (output)
        *output = result.output;
    return result.exitCode;
}

// Uses a lavfi colour source plus 48 kHz silent stereo, encoded with ffmpeg's pal-dvd or ntsc-dvd
// target at 25 or 30000/1001 frames per second, 4:3.
void MakeSegment(const std::string& path, const std::string& colour, const std::string& standard,
                 double seconds) {
    const bool pal = standard == "PAL";
    const std::string size = pal ? "720x576" : "720x480";
    const std::string rate = pal ? "25" : "30000/1001";
    std::string out;
    const int rc =
        RunShell("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour + ":s=" + size + ":r=" + rate +
                     " -f lavfi -i anullsrc=r=48000:cl=stereo -t " + std::to_string(seconds) + " -target " +
                     (pal ? "pal-dvd" : "ntsc-dvd") + " -aspect 4:3 " + ShellQuote(path),
                 &out);
    // The error carries ffmpeg's own output so a failing encode explains itself.
    if (rc != 0)
        throw std::runtime_error("ffmpeg could not make " + path + ": " + out);
}

// Both statics live until the test program ends: the folder holds every standard's files, and each
// standard's list is filled on its first request only. A second call for NTSC returns the same
// three paths without encoding again.
const std::vector<std::string>& FixtureSegments(const std::string& standard) {
    static TempFolder folder("segments");
    static std::map<std::string, std::vector<std::string>> made;
    auto& paths = made[standard];
    if (paths.empty()) {
        int n = 0;
        for (const char* colour : {"red", "green", "blue"}) {
            const std::string path = folder.path() + "/" + standard + std::to_string(n++) + ".mpg";
            MakeSegment(path, colour, standard);
            paths.push_back(path);
        }
    }
    return paths;
}

// Captures job by reference, so the job must outlive the returned converter. The still is saved to
// the job's temp folder as a PNG and looped into a 3-second menu video, 16:9 when AspectCode is 3
// and 4:3 otherwise.
MenuStillConverter EncodeMenuStill(const Job& job) {
    return [&job](const QImage& picture, const std::string& menuVideoFile) {
        const VideoFormat& s = job.settings.video;
        const std::string still = job.tree.temp + "/menu-still.png";
        // Only the top-left frame-size part of the picture is kept, so a larger picture is
        // cropped, not scaled.
        picture.copy(0, 0, s.FrameWidth, s.FrameHeight).save(QString::fromStdString(still), "PNG");
        const bool pal = s.TvStandard == "PAL";
        std::string out;
        const int rc = RunShell("ffmpeg -nostdin -v error -y -loop 1 -framerate " +
                                    std::string(pal ? "25" : "30000/1001") + " -i " + ShellQuote(still) +
                                    " -f lavfi -i anullsrc=r=48000:cl=stereo -t 3 -target " +
                                    (pal ? "pal-dvd" : "ntsc-dvd") + " -aspect " +
                                    (s.AspectCode == 3 ? "16:9" : "4:3") + " " + ShellQuote(menuVideoFile),
                                &out);
        if (rc != 0)
            throw std::runtime_error("ffmpeg could not make the menu video: " + out);
    };
}

#ifdef SLIDORA_HAVE_CONVERSION
// Passes the job's own video settings, program folder and view, so the run's status reaches the
// job's recording view.
MenuStillConverter ConvertMenuStillOf(Job& job) {
    return [&job](const QImage& still, const std::string& menuVideoFile) {
        ConvertMenuStill(still, menuVideoFile, job.settings.video, job.settings.ProgramFolder, job.view);
    };
}
#endif

}  // namespace slidora::test

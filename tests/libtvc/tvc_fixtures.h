// Test fixtures for the conversion tests: short recordings made by FFmpeg in the capture library's
// formats, and the peers (ffprobe, ffmpeg, dvdauthor, lsdvd) that judge the output.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell_command.h"
#include "temp_folder.h"

namespace slidora::test {

using ToolResult = ShellResult;

// Runs a shell command line with a time limit (killed after it).
inline ToolResult RunTool(const std::string& commandLine, int timeoutSeconds = 120) {
    return RunShellCommand(commandLine, timeoutSeconds);
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir : public TempFolder {
  public:
    TempDir() : TempFolder("tvc-test") {}
};

enum class Codec { MsVideo1, LosslessX264 };

struct ClipRecipe {
    ClipRecipe(Codec codec, int width, int height, int fps, double seconds, bool sound,
               std::string picture = "testsrc2", std::string filter = "")
        : codec(codec),
          width(width),
          height(height),
          fps(fps),
          seconds(seconds),
          sound(sound),
          picture(std::move(picture)),
          filter(std::move(filter)) {}
    Codec codec;
    int width;
    int height;
    int fps;
    double seconds;
    bool sound;           // a 440 Hz tone as 16-bit PCM
    std::string picture;  // a lavfi source taking size, rate and duration
    std::string filter;   // an FFmpeg video filter applied to it, if any
};

// The path of an AVI recording made to the recipe, made once and kept in the build tree for later runs.
std::string Clip(const ClipRecipe& recipe);

// ffprobe's view: "format.<key>", "video.<key>", "audio.<key>" (first stream of each kind).
std::map<std::string, std::string> Probe(const std::string& path);
int64_t CountVideoPackets(const std::string& path);
// One decoded picture as RGB24 at the stream's size, taken at `seconds`.
std::vector<uint8_t> DecodeRgb(const std::string& path, double seconds, int width, int height);
// Mean volume in dB of the sound (very low for silence).
double MeanVolume(const std::string& path);
// Authors one title from the MPEG file into `dvdDir` with dvdauthor.
ToolResult AuthorTitle(const std::string& mpeg, const std::string& dvdDir, bool ntsc);

struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y);

}  // namespace slidora::test

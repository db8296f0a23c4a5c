/*
 * Builds and inspects media for the conversion tests by running ffmpeg, ffprobe and dvdauthor
 * through RunTool and reading back what they print. Clip turns a ClipRecipe into an AVI file
 * cached under TVC_FIXTURE_DIR; the remaining functions each run one tool on a converted output
 * and parse its text into a map, a count, a decoded picture or a decibel level. AuthorTitle hands
 * an MPEG file to dvdauthor, and PixelAt indexes the packed RGB24 buffer that DecodeRgb returns.
 * Each path put on a command line goes through ShellQuote.
 */
#include "tvc_fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#ifndef TVC_FIXTURE_DIR
#error "TVC_FIXTURE_DIR must name the folder that keeps made recordings"
#endif

namespace slidora::test {

std::string Clip(const ClipRecipe& recipe) {
    std::ostringstream name;
    // The file name encodes every recipe field, so equal recipes share one cached file: MsVideo1,
    // 320x240, 25 fps, 2 s, sound, "testsrc2" gives msvc_320x240_25fps_2s_sound_testsrc2.avi.
    name << (recipe.codec == Codec::MsVideo1 ? "msvc" : "x264") << "_" << recipe.width << "x" << recipe.height
         << "_" << recipe.fps << "fps_" << recipe.seconds << "s_" << (recipe.sound ? "sound" : "silent")
         << "_";
    // Characters other than letters and digits become '-', so a source with options such as
    // "color=c=red" still makes one plain name part, "color-c-red".
    for (char c : recipe.picture)
        name << (std::isalnum(static_cast<unsigned char>(c)) ? c : '-');
    name << ".avi";
    std::filesystem::create_directories(TVC_FIXTURE_DIR);
    const std::string path = std::string(TVC_FIXTURE_DIR) + "/" + name.str();
    // An existing file is returned as it is, so each recording is made once per build tree and
    // later runs skip ffmpeg.
    if (std::filesystem::exists(path))
        return path;

    std::ostringstream cmd;
    // Options join the source with '=' when it has none yet and with ':' otherwise; "testsrc2"
    // becomes testsrc2=size=320x240:rate=25:duration=2.000000, because std::to_string writes six
    // decimals.
    cmd << "ffmpeg -nostdin -v error -y -f lavfi -i "
        << ShellQuote(recipe.picture + (recipe.picture.find('=') == std::string::npos ? "=" : ":") +
                      "size=" + std::to_string(recipe.width) + "x" + std::to_string(recipe.height) +
                      ":rate=" + std::to_string(recipe.fps) + ":duration=" + std::to_string(recipe.seconds));
    // The tone is a second lavfi input of the same length, written as two-channel 16-bit PCM.
    if (recipe.sound)
        cmd << " -f lavfi -i "
            << ShellQuote("sine=frequency=440:sample_rate=44100:duration=" + std::to_string(recipe.seconds))
            << " -ac 2 -c:a pcm_s16le";
    if (!recipe.filter.empty())
        cmd << " -vf " << ShellQuote(recipe.filter);
    if (recipe.codec == Codec::MsVideo1)
        cmd << " -c:v msvideo1 -pix_fmt rgb555le";
    else
        cmd << " -c:v libx264rgb -qp 0 -preset ultrafast -pix_fmt bgr24";
    // Made under a private name and renamed, so parallel test processes never see half a file.
    const std::string partial = path + ".part" + std::to_string(getpid()) + ".avi";
    // The partial name keeps an .avi ending because ffmpeg chooses the output container from the
    // extension.
    cmd << " " << ShellQuote(partial);
    const ToolResult r = RunTool(cmd.str());
    // The exception carries ffmpeg's own messages, and the partial file is not renamed.
    if (r.exitCode != 0)
        throw std::runtime_error("ffmpeg could not make " + path + ": " + r.output);
    std::filesystem::rename(partial, path);
    return path;
}

std::map<std::string, std::string> Probe(const std::string& path) {
    // The flat writer prints one key=value line per field, such as
    // streams.stream.0.codec_type="video" or format.duration="2.000000".
    const ToolResult r =
        RunTool("ffprobe -v error -show_format -show_streams -of flat=s=. " + ShellQuote(path));
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> firstStreamOfKind;  // "streams.stream.N" -> "video"/"audio"
    std::istringstream lines(r.output);
    std::string line;
    std::map<std::string, std::map<std::string, std::string>> streams;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        // Surrounding quotes are stripped; values printed without quotes pass unchanged.
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        if (key.rfind("format.", 0) == 0) {
            values[key] = value;
        } else if (key.rfind("streams.stream.", 0) == 0) {
            // "streams.stream." is 15 characters, so the next dot ends the stream number:
            // streams.stream.0.codec_type splits into streams.stream.0 and codec_type.
            const auto dot = key.find('.', 15);
            streams[key.substr(0, dot)][key.substr(dot + 1)] = value;
        }
    }
    for (const auto& [stream, fields] : streams) {
        const auto type = fields.find("codec_type");
        if (type == fields.end() || (type->second != "video" && type->second != "audio"))
            continue;
        // Once a kind has its codec_type copied, later streams of that kind are skipped, so the
        // first in the map's key order wins; kinds other than video and audio are dropped.
        if (values.count(type->second + ".codec_type"))
            continue;
        for (const auto& [k, v] : fields)
            values[type->second + "." + k] = v;
    }
    return values;
}

int64_t CountVideoPackets(const std::string& path) {
    const ToolResult r = RunTool(
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0 " +
        ShellQuote(path));
    // csv=p=0 prints the bare count, which stoll reads; -1 means ffprobe failed.
    return r.exitCode == 0 ? std::stoll(r.output) : -1;
}

std::vector<uint8_t> DecodeRgb(const std::string& path, double seconds, int width, int height) {
    // The raw frame is written inside a temporary folder that is removed when dir goes out of
    // scope.
    TempDir dir;
    const std::string raw = dir.file("frame.rgb");
    // -ss before -i seeks in the input, and -frames:v 1 writes the single frame found there as
    // packed RGB24.
    const ToolResult r =
        RunTool("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i " + ShellQuote(path) +
                " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + ShellQuote(raw));
    std::vector<uint8_t> data;
    if (r.exitCode != 0)
        return data;
    FILE* f = fopen(raw.c_str(), "rb");
    if (!f)
        return data;
    // The caller's size decides how much is read: 720x480 needs 720*480*3 = 1,036,800 bytes, and a
    // shorter file gives an empty vector.
    data.resize(size_t(width) * height * 3);
    const size_t got = fread(data.data(), 1, data.size(), f);
    fclose(f);
    if (got != data.size())
        data.clear();
    return data;
}

double MeanVolume(const std::string& path) {
    const ToolResult r =
        RunTool("ffmpeg -nostdin -i " + ShellQuote(path) + " -map 0:a:0 -af volumedetect -f null -");
    // volumedetect reports a line such as "mean_volume: -20.5 dB"; 13 skips the label and stod
    // stops at the unit. Without that line, as with no sound stream, the result is 0.
    const auto at = r.output.find("mean_volume: ");
    if (at == std::string::npos)
        return 0;
    return std::stod(r.output.substr(at + 13));
}

ToolResult AuthorTitle(const std::string& mpeg, const std::string& dvdDir, bool ntsc) {
    // VIDEO_FORMAT prefixes each of the two dvdauthor runs: -t adds the title, then -T writes the
    // table of contents, and only if the first run succeeded.
    const std::string env = std::string("VIDEO_FORMAT=") + (ntsc ? "NTSC" : "PAL") + " ";
    return RunTool(env + "dvdauthor -o " + ShellQuote(dvdDir) + " -t " + ShellQuote(mpeg) + " && " + env +
                   "dvdauthor -o " + ShellQuote(dvdDir) + " -T");
}

Rgb PixelAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    // Pixels are 3 bytes in rows of width pixels with no padding: x=2, y=1 in a 4-wide picture
    // starts at byte 18; at() throws outside the buffer.
    const size_t at = (size_t(y) * width + x) * 3;
    return Rgb{rgb.at(at), rgb.at(at + 1), rgb.at(at + 2)};
}

}  // namespace slidora::test

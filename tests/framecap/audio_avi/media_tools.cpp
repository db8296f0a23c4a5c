/*
 * Runs ffprobe and ffmpeg through the shell to inspect and decode the files the tests write, and
 * supplies simple signal measures and a synthetic frame source. File names are wrapped in single
 * quotes on each command line, so a path containing a quote would break the command. The decoders
 * write to a sibling file named after the input plus ".pcm" or ".rgb", read it back whole, and
 * delete it.
 */
#include "media_tools.h"

#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "shell_command.h"

namespace slidora::framecap::test {

using slidora::test::RunShellCommand;

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    // directory_iterator follows no particular order, so callers get the names unsorted.
    for (const auto& e : std::filesystem::directory_iterator(path()))
        names.push_back(e.path().filename());
    return names;
}

std::string ProbeStream(const std::string& file, const std::string& kind, const std::string& entry) {
    const auto r =
        RunShellCommand("ffprobe -v error -select_streams " + kind + ":0 -show_entries stream=" + entry +
                        " -of default=nw=1:nk=1 '" + file + "'");
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string DecodeErrors(const std::string& file) {
    // The null muxer decodes everything and discards it, so only error-level messages remain.
    return RunShellCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null -").output;
}

std::vector<int16_t> DecodeAudio(const std::string& file, int& rate) {
    const std::string rateText = ProbeStream(file, "a", "sample_rate");
    // atoi gives 0 when the probe prints nothing.
    rate = atoi(rateText.c_str());
    const std::string raw = file + ".pcm";
    // -ac 1 downmixes to mono, and no -ar is given, so samples stay at the stream's own rate.
    RunShellCommand("ffmpeg -nostdin -v error -y -i '" + file + "' -map 0:a:0 -ac 1 -f s16le '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return samples;
}

std::vector<std::vector<uint8_t>> DecodeVideo(const std::string& file, int width, int height) {
    const std::string raw = file + ".rgb";
    RunShellCommand("ffmpeg -nostdin -v error -y -i '" + file +
                    "' -map 0:v:0 -vsync passthrough -f rawvideo "
                    "-pix_fmt bgra '" +
                    raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(raw);
    const size_t frameSize = size_t(width) * size_t(height) * 4;
    std::vector<std::vector<uint8_t>> frames;
    // A trailing partial frame is discarded.
    for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
        frames.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + frameSize));
    return frames;
}

double ToneFrequency(const std::vector<int16_t>& samples, int rate) {
    if (samples.size() < 2 || rate <= 0)
        return 0;
    // Crossings with hysteresis at half the RMS, so that coding noise near zero does not count.
    const double threshold = Rms(samples) / 2;
    size_t crossings = 0, first = 0, last = 0;
    int side = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int now = samples[i] > threshold ? 1 : samples[i] < -threshold ? -1 : 0;
        if (now == 0 || now == side)
            continue;
        // A crossing counts only when the sign flips from one side of the band to the other.
        // Samples inside the band keep the last side.
        if (side != 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
        side = now;
    }
    if (crossings < 2)
        return 0;
    // Two crossings make one period. Crossings at samples 0, 25, 50, 75 and 100 at 22050 Hz give
    // (5 − 1) / 2 = 2 periods over 100/22050 s, about 441 Hz.
    return (crossings - 1) / 2.0 / (double(last - first) / rate);
}

double Rms(const std::vector<int16_t>& samples) {
    if (samples.empty())
        return 0;
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

std::vector<uint8_t> SlideFrame(int width, int height, int index) {
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    // The slide changes every 10 indices, so indices 0 to 25 cover slides 0, 1 and 2.
    const int slide = index / 10;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Background gradient per slide, text bars in rows, a moving cursor-like square.
            p[0] = uint8_t(200 - slide * 20 + y * 30 / height);
            p[1] = uint8_t(220 - x * 20 / width);
            p[2] = uint8_t(240 - slide * 15);
            const int row = y / 16;
            // Bars fill the top 10 rows of every third 16-pixel band. They have gaps where (x / 7
            // + row + slide) % 5 is 0, and they end between 60 and 80 percent of the width
            // depending on row and slide.
            const bool bar = row % 3 == 1 && (y % 16) < 10 && ((x / 7 + row + slide) % 5) != 0 &&
                             x > width / 10 && x < width * (6 + (row + slide) % 3) / 10;
            if (bar)
                p[0] = 40, p[1] = 30 + uint8_t(slide * 10), p[2] = 20;
            // The 12 by 12 square moves 5 pixels per index and wraps at the width.
            const int cx = (index * 5) % width, cy = height / 2;
            if (x >= cx && x < cx + 12 && y >= cy && y < cy + 12)
                p[0] = 0, p[1] = 0, p[2] = 255;
            p[3] = 0;
        }
    }
    return frame;
}

}  // namespace slidora::framecap::test

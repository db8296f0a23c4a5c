/*
 * Turns a media file's first audio stream into mono 16-bit samples. ffprobe supplies the rate and
 * ffmpeg writes a temporary raw file, which is read back and deleted. ToneLevel measures one
 * frequency's amplitude with the Goertzel recurrence.
 */
#include "sound_probe.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "shell_command.h"

namespace slidora::test {

std::vector<int16_t> ReadRawSamples(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return samples;
}

std::vector<int16_t> DecodeAudio(const std::string& file, int& rate) {
    const ShellResult probe =
        RunShellCommand("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 " +
                            ShellQuote(file),
                        60);
    // atoi yields 0 for empty output, so a file without audio returns no samples before ffmpeg
    // runs.
    rate = std::atoi(probe.output.c_str());
    if (rate <= 0)
        return {};
    const std::string raw = file + ".pcm";
    RunShellCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(file) + " -map 0:a:0 -ac 1 -f s16le " +
                        ShellQuote(raw),
                    120);
    std::vector<int16_t> samples = ReadRawSamples(raw);
    std::error_code ignored;
    std::filesystem::remove(raw, ignored);
    return samples;
}

double ToneLevel(const std::vector<int16_t>& samples, size_t from, size_t count, int rate, double frequency) {
    if (from >= samples.size() || rate <= 0)
        return 0;
    count = std::min(count, samples.size() - from);
    if (count == 0)
        return 0;
    // The single recurrence coefficient is 2cos(2πf/rate), and each sample needs only s1 and s2.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // power is the squared magnitude of the DFT term at frequency, and max guards against rounding
    // below zero. Doubling its root over count gives the sine's amplitude: a full-scale tone over
    // 1000 samples gives about 32767.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

}  // namespace slidora::test

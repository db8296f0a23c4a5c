// Seeds for the RIFF fuzz target: small WAVE and AVI files (with OpenDML chunks and a palette change)
// written by our own writers.

#include <string>
#include <vector>

#include "audio/wave_file.h"
#include "avi/avi_writer.h"

using namespace slidora::framecap;

// Takes the output folder as its one argument and writes seed.wav and seed.avi there; without it,
// it returns 2 and writes nothing.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string folder = argv[1];
    {
        // The block ends the WAVE writer's lifetime before the AVI is started.
        WaveWriter wave(folder + "/seed.wav", WaveFormat::Pcm(8000, 1, 16));
        const std::vector<uint8_t> samples(64, 3);
        wave.write(samples.data(), samples.size());
        wave.close();
    }
    AviWriter avi(folder + "/seed.avi", 2048);
    AviStreamHeader video;
    video.type = kStreamVideo;
    video.rate = 5;
    std::vector<uint8_t> palette(16 * 4, 9);
    avi.addStream(video, MakeBitmapFormat(4, 4, 8, 0, 16, palette));
    AviStreamHeader audio;
    audio.type = kStreamAudio;
    // A rate of 16000 over a scale of 2 gives 8000 two-byte mono samples per second, the same as
    // the WAVE format given for this stream.
    audio.scale = 2;
    audio.rate = 16000;
    audio.sampleSize = 2;
    avi.addStream(audio, WaveFormat::Pcm(8000, 1, 16).bytes);
    const std::vector<uint8_t> frame(16, 1), sound(200, 2);
    // Sound goes out in each of the 12 rounds. Video goes out only where i % 3 is not 0, so frames
    // 1, 2, 4, 5, 7, 8, 10 and 11, with only frame 1 marked key. The palette change is set at
    // frame 6, between frames 5 and 7.
    for (uint32_t i = 0; i < 12; ++i) {
        avi.writeSample(1, i * 100, sound.data(), sound.size(), true);
        if (i == 6) avi.setFormat(0, i, MakeBitmapFormat(4, 4, 8, 0, 16, std::vector<uint8_t>(64, 7)));
        if (i % 3) avi.writeSample(0, i, frame.data(), frame.size(), i == 1);
    }
    avi.close();
    return 0;
}

/*
 * Builds a 5 fps DIB video and a 1.5 s wave, interleaves them in each mode, and checks the order
 * and byte sizes of the first movi chunks. It also checks the frame count, clean decoding and the
 * audio length of each result. A further test checks that cancelling or bad input makes Interleave
 * return false.
 */
#include <gtest/gtest.h>

#include "audio/wave_file.h"
#include "avi/avi_writer.h"
#include "avi/interleave.h"
#include "avi/riff.h"
#include "media_tools.h"

namespace slidora::framecap {
namespace {

using test::TempFolder;

// Chunk ids and sizes of the render file's movi list, in file order.
std::vector<std::pair<std::string, uint32_t>> MoviChunks(const std::string& path) {
    FileSource source(path);
    std::vector<std::pair<std::string, uint32_t>> out;
    const RiffChunk riff = ReadRiffChunks(source, MakeFourCC("AVI ")).front();
    // Each walk starts 4 bytes into its list to step over the list type. Chunk ids are
    // little-endian, so the low 16 bits hold the first two characters, and chunks starting with
    // "ix" are left out.
    for (const RiffChunk& c : ReadChunks(source, riff.dataOffset + 4, riff.dataOffset + riff.size))
        if (c.id == MakeFourCC("LIST") && c.listType == MakeFourCC("movi"))
            for (const RiffChunk& s : ReadChunks(source, c.dataOffset + 4, c.dataOffset + c.size))
                if ((s.id & 0xffff) != ('i' | 'x' << 8))
                    out.push_back({FourCCText(s.id), s.size});
    return out;
}

// 5 fps video of `frames` frames (frame 3 skipped) and a 22050 Hz 16-bit mono wave of `seconds`.
struct Inputs {
    std::string video, audio;
};
Inputs MakeInputs(const TempFolder& folder, uint32_t frames, double seconds) {
    Inputs in{folder.file("capture.avi"), folder.file("capture.wav")};
    AviWriter writer(in.video);
    AviStreamHeader h;
    h.type = kStreamVideo;
    h.handler = MakeFourCC("DIB ");
    h.rate = 5;
    writer.addStream(h, MakeBitmapFormat(4, 4, 32, 0, 64));
    const std::vector<uint8_t> frame(64, 7);
    for (uint32_t i = 0; i < frames; ++i)
        if (i != 3)
            writer.writeSample(0, i, frame.data(), frame.size(), i % 4 == 0);
    writer.close();
    WaveWriter wave(in.audio, WaveFormat::Pcm(22050, 1, 16));
    // 1.5 s is 33075 samples, or 66150 bytes.
    const std::vector<uint8_t> samples(size_t(seconds * 22050) * 2, 1);
    wave.write(samples.data(), samples.size());
    wave.close();
    return in;
}

TEST(Interleave, ModesPlaceAudioAsTheirValueSays) {
    struct Case {
        const char* name;
        int32_t mode, value;
        std::vector<std::pair<std::string, uint32_t>> start;  // the first chunks of the render file
    };
    const std::pair<std::string, uint32_t> a44100{"01wb", 44100}, a8820{"01wb", 8820}, v{"00db", 64},
        empty{"00db", 0};
    // One second of audio is 22050 × 2 = 44100 bytes. "Every second" starts with those 44100
    // bytes, then five frames with the fourth empty, then the remaining 22050. "Every frame" puts
    // 0.2 s (8820 bytes) before each frame. "Off" writes all 66150 bytes first, as 32768 + 32768 +
    // 614.
    const Case cases[] = {
        {"every second", 2, 1, {a44100, v, v, v, empty, v, {"01wb", 22050}, v}},
        {"every frame", 1, 1, {a8820, v, a8820, v, a8820, v, a8820, empty, a8820, v}},
        {"off", 0, 1, {{"01wb", 32768}, {"01wb", 32768}, {"01wb", 614}, v}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Inputs in = MakeInputs(folder, 15, 1.5);
        const std::string render = folder.file("render.avi");
        const std::atomic<int32_t> cancel{0};
        ASSERT_TRUE(Interleave(in.video, in.audio, render, c.mode, c.value, cancel));
        const auto chunks = MoviChunks(render);
        ASSERT_GE(chunks.size(), c.start.size());
        for (size_t i = 0; i < c.start.size(); ++i)
            EXPECT_EQ(chunks[i], c.start[i]) << i;
        // The empty frame 3 still counts, giving 15.
        EXPECT_EQ(test::ProbeStream(render, "v", "nb_frames"), "15");
        EXPECT_EQ(test::DecodeErrors(render), "");
        int rate = 0;
        EXPECT_EQ(test::DecodeAudio(render, rate).size(), size_t(1.5 * 22050));
    }
}

TEST(Interleave, CancelOrBadInputFails) {
    TempFolder folder;
    const Inputs in = MakeInputs(folder, 10, 1);
    // Any nonzero value in `cancel` stops Interleave; `go` stays zero.
    const std::atomic<int32_t> cancel{1}, go{0};
    std::string why;
    EXPECT_FALSE(Interleave(in.video, in.audio, folder.file("r1.avi"), 2, 1, cancel, &why));
    EXPECT_EQ(why, "cancelled");
    // A wave file passed as the video input must fail.
    EXPECT_FALSE(Interleave(in.audio, in.audio, folder.file("r2.avi"), 2, 1, go, &why));
    EXPECT_FALSE(Interleave(in.video, folder.file("missing.wav"), folder.file("r3.avi"), 2, 1, go, &why));
}

}  // namespace
}  // namespace slidora::framecap

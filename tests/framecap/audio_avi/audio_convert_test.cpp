/*
 * These tests cover audio format conversion. A two-second 440 Hz tone is written with WaveWriter
 * and converted by ConvertWave into destination formats built by MakeAudioFormat. External
 * decoding tools then confirm each result's codec, rate, length and tone. Further tests check how
 * many stages AudioConverter chains for a given pair of formats, what PCM format SuggestPcmFormat
 * proposes, and that a cancel flag set before the start stops the conversion with -2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_converter.h"
#include "audio/wave_file.h"
#include "media_tools.h"

namespace slidora::framecap {
namespace {

using test::TempFolder;

// Two seconds of a 440 Hz sine in 16-bit PCM.
std::string WriteTone(const TempFolder& folder, uint32_t rate, uint16_t channels) {
    // The file name carries the rate and channel count, so tones in different formats can share
    // one folder.
    const std::string path =
        folder.file("tone" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav");
    WaveWriter writer(path, WaveFormat::Pcm(rate, channels, 16));
    std::vector<int16_t> samples;
    // The loop writes rate * 2 sample frames, which is two seconds. Each channel gets the same
    // value, at amplitude 12000. The byte count is samples.size() * 2 because each sample is 16
    // bits.
    for (uint32_t i = 0; i < rate * 2; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(int16_t(12000 * std::sin(2 * M_PI * 440 * i / rate)));
    writer.write(samples.data(), samples.size() * 2);
    writer.close();
    return path;
}

// The source is always 22050 Hz mono. Each destination may change the tag, the rate or the channel
// count, and ConvertWave must return 1 for a completed conversion.
TEST(AudioConverter, EveryFormatTagDecodesToTheToneAtFullLength) {
    TempFolder folder;
    const std::string source = WriteTone(folder, 22050, 1);
    struct Case {
        uint16_t tag;
        uint32_t rate;
        uint16_t channels;
        const char* codec;
    };
    const Case cases[] = {
        {1, 44100, 2, "pcm_s16le"},        {1, 11025, 1, "pcm_s16le"},  {0x55, 22050, 1, "mp3"},
        {0x50, 44100, 2, "mp2"},           {0x2000, 48000, 2, "ac3"},   {0x02, 22050, 1, "adpcm_ms"},
        {0x11, 22050, 2, "adpcm_ima_wav"}, {0x06, 8000, 1, "pcm_alaw"}, {0x07, 22050, 1, "pcm_mulaw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const WaveFormat destination = MakeAudioFormat(c.tag, c.rate, c.channels);
        EXPECT_EQ(destination.tag(), c.tag);
        const std::string out = folder.file(std::string(c.codec) + std::to_string(c.rate) + ".wav");
        const WaveReader reader(source);
        {
            // The writer is closed when this block ends, so its header is complete before the file
            // is read back and probed.
            WaveWriter writer(out, destination, reader.sampleFrames());
            EXPECT_EQ(ConvertWave(reader, destination, writer, nullptr), 1);
        }
        EXPECT_EQ(WaveReader(out).format(), destination);
        EXPECT_EQ(test::ProbeStream(out, "a", "codec_name"), c.codec);
        EXPECT_EQ(test::DecodeErrors(out), "");
        int rate = 0;
        const auto samples = test::DecodeAudio(out, rate);
        EXPECT_EQ(rate, int(c.rate));
        // Encoders add a frame of delay or padding at most.
        EXPECT_NEAR(double(samples.size()) / rate, 2.0, 0.08);
        EXPECT_NEAR(test::ToneFrequency(samples, rate), 440, 10);
    }
}

// Only the rate, channels and bits matter here. A source that already matches the destination's
// PCM form needs one stage. A change of rate, channels or bits, as from 44100 stereo or from 8-bit
// input, needs two. A PCM-to-PCM conversion is one stage even when every parameter differs.
TEST(AudioConverter, ChainHasOneStageWhenTheSourceIsTheDestinationsPcmForm) {
    TempFolder folder;
    WaveWriter sink(folder.file("x.wav"), WaveFormat::Pcm(22050, 1, 16));
    struct Case {
        WaveFormat source;
        WaveFormat destination;
        int stages;
    };
    const Case cases[] = {
        {WaveFormat::Pcm(22050, 1, 16), MakeAudioFormat(0x06, 22050, 1), 1},
        {WaveFormat::Pcm(22050, 1, 16), MakeAudioFormat(0x55, 22050, 1), 1},
        {WaveFormat::Pcm(44100, 2, 16), MakeAudioFormat(0x55, 22050, 1), 2},
        {WaveFormat::Pcm(22050, 1, 8), MakeAudioFormat(0x02, 22050, 1), 2},
        {WaveFormat::Pcm(44100, 2, 16), WaveFormat::Pcm(8000, 1, 8), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioConverter(c.source, c.destination, sink).stages(), c.stages);
}

// The suggestion keeps the source's rate and channels. It gives 16 bits for a compressed source
// but keeps 8 bits for an 8-bit PCM source. An unrecognised tag byte throws AudioError.
TEST(AudioConverter, SuggestionIsSameRateAndChannelsIn16Bits) {
    EXPECT_EQ(SuggestPcmFormat(MakeAudioFormat(0x55, 44100, 2)), WaveFormat::Pcm(44100, 2, 16));
    EXPECT_EQ(SuggestPcmFormat(WaveFormat::Pcm(8000, 1, 8)), WaveFormat::Pcm(8000, 1, 8));
    WaveFormat unknown = WaveFormat::Pcm(22050, 1, 16);
    unknown.bytes[0] = 0x99;
    EXPECT_THROW(SuggestPcmFormat(unknown), AudioError);
}

// Cancel is already set before the call, so ConvertWave returns -2. At most a piece has been
// written, which is under 8000 data bytes against the 16000 a full run would give.
TEST(AudioConverter, CancelStopsAfterAPieceAndReportsIt) {
    TempFolder folder;
    const WaveReader reader(WriteTone(folder, 22050, 1));
    WaveWriter writer(folder.file("c.wav"), MakeAudioFormat(0x55, 22050, 1), reader.sampleFrames());
    const std::atomic<int32_t> cancel{1};
    EXPECT_EQ(ConvertWave(reader, MakeAudioFormat(0x55, 22050, 1), writer, &cancel), -2);
    EXPECT_LT(WaveReader(folder.file("c.wav")).dataSize(), 8000u);  // 64 kbit/s for 2 s would be 16000
}

}  // namespace
}  // namespace slidora::framecap

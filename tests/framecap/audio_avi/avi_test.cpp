/*
 * These tests cover the AVI writer and reader together. Samples are placed at chosen positions
 * with AviWriter::writeSample, and the file is read back through AviReader and checked against
 * external probing and decoding tools. The cases cover empty slots, key flags, palette changes
 * that take effect mid-stream, and files split past a size limit into extra RIFF lists. Damaged or
 * cut files must be refused with RiffError or read within their real size, and a full disk must
 * surface as RiffError.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "audio/wave_format.h"
#include "avi/avi_reader.h"
#include "avi/avi_writer.h"
#include "media_tools.h"

namespace slidora::framecap {
namespace {

using test::TempFolder;

constexpr int kWidth = 16, kHeight = 8;

// With scale 1, rate is frames per second. frame[2] and frame[3] hold the right and bottom edges
// of the frame rectangle, here 16x8.
AviStreamHeader VideoHeader(uint32_t rate = 5) {
    AviStreamHeader h;
    h.type = kStreamVideo;
    h.handler = MakeFourCC("DIB ");
    h.scale = 1;
    h.rate = rate;
    h.frame[2] = kWidth;
    h.frame[3] = kHeight;
    return h;
}

// The table has 256 four-byte entries, which is 1024 bytes. Entry i sets its first three bytes to
// i, giving grey, and leaves the fourth byte 0.
std::vector<uint8_t> GreyPalette() {
    std::vector<uint8_t> table(1024);
    for (int i = 0; i < 256; ++i)
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
    return table;
}

// A 16x8 frame is 512 bytes at 32 bits per pixel and 128 bytes at 8 bits.
std::vector<uint8_t> Frame(uint8_t value, int bits = 32) {
    return std::vector<uint8_t>(size_t(kWidth * kHeight * bits / 8), value);
}

// Slots 0, 3 and 4 are written, so slots 1 and 2 become zero-size, non-key chunks and the stream
// length is 5. Slot 3 keeps its false key flag. Writing slot 4 a second time throws, since
// positions must move forward.
TEST(AviFile, SamplesAtPositionsLeaveEmptySlotsAndKeepKeyFlags) {
    TempFolder folder;
    const std::string path = folder.file("v.avi");
    {
        AviWriter writer(path);
        writer.addStream(VideoHeader(), MakeBitmapFormat(kWidth, kHeight, 32, 0, kWidth * kHeight * 4));
        writer.writeSample(0, 0, Frame(10).data(), Frame(10).size(), true);
        writer.writeSample(0, 3, Frame(20).data(), Frame(20).size(), false);
        writer.writeSample(0, 4, Frame(30).data(), Frame(30).size(), true);
        EXPECT_THROW(writer.writeSample(0, 4, Frame(30).data(), Frame(30).size(), true), RiffError);
        writer.close();
    }
    AviReader reader(path);
    const int v = reader.findStream(kStreamVideo);
    ASSERT_EQ(v, 0);
    EXPECT_EQ(reader.findStream(kStreamAudio), -1);
    EXPECT_EQ(reader.header(v).length, 5u);
    ASSERT_EQ(reader.chunkCount(v), 5u);
    const uint32_t sizes[] = {512, 0, 0, 512, 512};
    const bool keys[] = {true, false, false, false, true};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(reader.chunkSize(v, i), sizes[i]) << i;
        EXPECT_EQ(reader.isKeyFrame(v, i), keys[i]) << i;
    }
    std::vector<uint8_t> data;
    reader.readChunk(v, 3, data);
    EXPECT_EQ(data, Frame(20));
    EXPECT_EQ(test::ProbeStream(path, "v", "codec_name"), "rawvideo");
    EXPECT_EQ(test::ProbeStream(path, "v", "nb_frames"), "5");
    EXPECT_EQ(test::DecodeErrors(path), "");
}

// The palette starts after the 40-byte bitmap header. Zeroing the first two bytes of every entry
// (blue and green) leaves a red-only palette.
TEST(AviFile, PaletteChangesApplyFromTheirFrameOn) {
    TempFolder folder;
    const std::string path = folder.file("p.avi");
    std::vector<uint8_t> format = MakeBitmapFormat(kWidth, kHeight, 8, 0, kWidth * kHeight, GreyPalette());
    std::vector<uint8_t> red = format;
    for (int i = 0; i < 256; ++i)
        red[40 + 4 * i] = red[40 + 4 * i + 1] = 0;
    {
        AviWriter writer(path);
        writer.addStream(VideoHeader(), format);
        writer.writeSample(0, 0, Frame(100, 8).data(), Frame(100, 8).size(), true);
        // The new format applies from slot 2 on. formatAt(0, 1) still returns the grey format, and
        // the stream is flagged as having palette changes.
        writer.setFormat(0, 2, red);
        writer.writeSample(0, 2, Frame(100, 8).data(), Frame(100, 8).size(), true);
        writer.close();
    }
    AviReader reader(path);
    EXPECT_TRUE(reader.header(0).flags & kStreamFlagPaletteChanges);
    EXPECT_EQ(reader.formatChanges(0), std::vector<uint32_t>{2});
    EXPECT_EQ(reader.formatAt(0, 1), format);
    EXPECT_EQ(reader.formatAt(0, 2), red);
    const auto frames = test::DecodeVideo(path, kWidth, kHeight);
    ASSERT_EQ(frames.size(), 2u);
    // Value 100 through the grey palette decodes to B = G = R = 100.
    EXPECT_EQ(frames[0][0], 100);  // BGRA grey
    EXPECT_EQ(frames[0][2], 100);
    EXPECT_EQ(test::DecodeErrors(path), "");
}

// Audio runs at 44100 / 2 = 22050 blocks per second, so 882 blocks match one video frame at 25
// fps. Video slots with i % 7 == 3 are skipped: that is 86 of 600, leaving 514 written frames.
// Every 50th frame is a key frame.
TEST(AviFile, OpenDmlChunksCarryFilesBeyondTheFirstRiff) {
    TempFolder folder;
    const std::string path = folder.file("big.avi");
    const uint32_t frames = 600;
    AviStreamHeader audioHeader;
    audioHeader.type = kStreamAudio;
    audioHeader.scale = 2;
    audioHeader.rate = 44100;
    audioHeader.sampleSize = 2;
    {
        // A small limit stands for 1 GB: the layout is the same.
        AviWriter writer(path, 64 * 1024);
        writer.addStream(VideoHeader(25), MakeBitmapFormat(kWidth, kHeight, 32, 0, kWidth * kHeight * 4));
        writer.addStream(audioHeader, WaveFormat::Pcm(22050, 1, 16).bytes);
        const std::vector<int16_t> tone(882, 1000);
        for (uint32_t i = 0; i < frames; ++i) {
            writer.writeSample(1, i * 882, tone.data(), tone.size() * 2, true);
            if (i % 7 != 3)
                writer.writeSample(0, i, Frame(uint8_t(i)).data(), Frame(0).size(), i % 50 == 0);
        }
        writer.close();
    }
    AviReader reader(path);
    EXPECT_EQ(reader.chunkCount(0), frames);  // skipped slots are empty chunks
    EXPECT_EQ(reader.blockCount(1), uint64_t(frames) * 882);
    std::vector<uint8_t> data;
    // 501 % 7 == 4, so slot 501 was written. 500 % 7 == 3, so slot 500 reads back empty. 550 is a
    // multiple of 50, so it is a key frame and 551 is not.
    reader.readChunk(0, 501, data);
    EXPECT_EQ(data, Frame(uint8_t(501)));
    reader.readChunk(0, 500, data);
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(reader.isKeyFrame(0, 550));
    EXPECT_FALSE(reader.isKeyFrame(0, 551));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("AVIX"), std::string::npos);
    EXPECT_EQ(test::ProbeStream(path, "v", "nb_frames"), std::to_string(frames));
    EXPECT_EQ(test::DecodeVideo(path, kWidth, kHeight).size(), 514u);  // the written ones
    EXPECT_EQ(test::DecodeErrors(path), "");
    int rate = 0;
    EXPECT_EQ(test::DecodeAudio(path, rate).size(), size_t(frames) * 882);
}

// A damaged file is refused with RiffError, or read with chunks that fit in the bytes there are: every
// chunk reads back at its announced size, and all of them with their 8-byte headers fit in the file.
// Returns whether it was refused.
bool RefusedOrReadWithinItsSize(const std::vector<uint8_t>& bytes) {
    try {
        AviReader reader(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
        std::vector<uint8_t> data;
        for (int s = 0; s < reader.streamCount(); ++s) {
            uint64_t total = 0;
            for (uint32_t i = 0; i < reader.chunkCount(s); ++i) {
                reader.readChunk(s, i, data);
                EXPECT_EQ(data.size(), reader.chunkSize(s, i)) << "stream " << s << ", chunk " << i;
                // Each chunk is counted with its 8-byte header, and the total may not exceed the
                // bytes that are actually there.
                total += 8 + uint64_t(reader.chunkSize(s, i));
            }
            EXPECT_LE(total, bytes.size()) << "stream " << s << " has " << reader.chunkCount(s) << " chunks";
            // The result is not checked. The call only asks for a format lookup on a possibly
            // damaged file, and it must either work or throw RiffError.
            reader.formatAt(s, 3);
        }
        return false;
    } catch (const RiffError&) {
        return true;
    }
}

// The file has 40 frames at the even slots 0 to 78, with an 8 KiB part limit. That gives 79
// chunks, the odd ones empty.
TEST(AviFile, TruncatedOrDamagedFilesAreRefusedOrReadWithinTheirSize) {
    TempFolder folder;
    const std::string path = folder.file("v.avi");
    {
        AviWriter writer(path, 8 * 1024);
        writer.addStream(VideoHeader(), MakeBitmapFormat(kWidth, kHeight, 32, 0, kWidth * kHeight * 4));
        for (uint32_t i = 0; i < 40; ++i)
            writer.writeSample(0, i * 2, Frame(uint8_t(i)).data(), Frame(0).size(), true);
        writer.close();
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(RefusedOrReadWithinItsSize(whole));
    EXPECT_EQ(AviReader(std::make_unique<MemorySource>(whole.data(), whole.size())).chunkCount(0),
              79u);  // slots 0, 2, ... 78
    int refused = 0;
    // The file is cut at every 97th byte, from an empty file up to just short of the whole.
    for (size_t cut = 0; cut < whole.size(); cut += 97) {
        SCOPED_TRACE(cut);
        refused +=
            RefusedOrReadWithinItsSize(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
    }
    EXPECT_GT(refused, 0) << "a file cut inside its headers is refused";
    // Damaged sizes: every 4-byte field in the headers set to a huge value.
    for (size_t at = 4; at < 400 && at + 4 <= whole.size(); at += 4) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> damaged = whole;
        damaged[at] = damaged[at + 1] = damaged[at + 2] = damaged[at + 3] = 0xff;
        RefusedOrReadWithinItsSize(damaged);
    }
}

TEST(AviFile, AFullDiskIsAnErrorNotACrash) {
    // /dev/full accepts the open and fails every write with "no space left".
    bool failed = false;
    try {
        // 3000 frames of 512 bytes make sure writes are really attempted. The error must name the
        // missing space and must not crash the program.
        AviWriter writer("/dev/full");
        writer.addStream(VideoHeader(), MakeBitmapFormat(kWidth, kHeight, 32, 0, kWidth * kHeight * 4));
        for (uint32_t i = 0; i < 3000; ++i)
            writer.writeSample(0, i, Frame(1).data(), Frame(1).size(), true);
        writer.close();
    } catch (const RiffError& e) {
        failed = std::string(e.what()).find("No space") != std::string::npos;
    }
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace slidora::framecap

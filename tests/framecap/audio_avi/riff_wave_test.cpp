/*
 * Tests the WAVE writer and reader and the temporary-file helpers. The round-trip test writes each
 * format in two pieces, then reads back the format, data size, frame count and bytes. The
 * malformed-file test builds byte images with Riff and Chunk and feeds them to the reader through
 * a MemorySource, expecting RiffError from the constructor. The temp-file tests pass a fixed tick
 * so the generated names can be predicted.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "audio/wave_file.h"
#include "avi/riff.h"
#include "avi/temp_files.h"
#include "media_tools.h"

namespace slidora::framecap {
namespace {

using test::TempFolder;

// Little-endian encoding, low byte first: 0x01020304 gives {4, 3, 2, 1}.
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A WAVE file from pieces: "RIFF" size "WAVE" followed by the given chunks.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks, int sizeAdjust = 0) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The declared size covers "WAVE" and all chunks but not the first eight bytes; sizeAdjust
    // makes it disagree with the real body on purpose.
    const auto size = Le32(uint32_t(int(body.size()) + sizeAdjust));
    file.insert(file.end(), size.begin(), size.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
// id must point to at least four characters. sizeAdjust changes only the declared size, never the
// bytes written. Odd data gets a pad byte that the size does not count, so 3 data bytes declare 3
// and take 4.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data, int sizeAdjust = 0) {
    std::vector<uint8_t> c(id, id + 4);
    const auto size = Le32(uint32_t(int(data.size()) + sizeAdjust));
    c.insert(c.end(), size.begin(), size.end());
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() & 1)
        c.push_back(0);
    return c;
}

TEST(WaveFile, WrittenFileReadsBackWithFormatDataAndFact) {
    TempFolder folder;
    struct Case {
        WaveFormat format;
        uint32_t fact;
        uint32_t expectedFrames;
    };
    WaveFormat mp3;  // a compressed format with extra bytes, as the converter writes it
    mp3.bytes = {0x55, 0, 1, 0, 0x22, 0x56, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 0, 0, 2, 0, 0xab, 0xcd};
    const Case cases[] = {
        {WaveFormat::Pcm(22050, 1, 16), 0, 501}, {WaveFormat::Pcm(8000, 2, 8), 0, 501}, {mp3, 777, 777}};
    for (const Case& c : cases) {
        const std::string path = folder.file("t.wav");
        // The buffer is rounded down to whole blocks. Both PCM formats have a block align of 2 (1
        // × 16 bits and 2 × 8 bits), giving 1002 bytes and the 501 frames listed in the cases.
        std::vector<uint8_t> data(1002 / c.format.blockAlign() * c.format.blockAlign());
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7);
        {
            WaveWriter writer(path, c.format, c.fact);
            // Splitting the data over two writes at byte 500 checks that the writer appends across
            // calls.
            writer.write(data.data(), 500);
            writer.write(data.data() + 500, data.size() - 500);
            writer.close();
        }
        WaveReader reader(path);
        EXPECT_EQ(reader.format(), c.format);
        EXPECT_EQ(reader.dataSize(), data.size());
        // PCM frame counts come from the data size; the compressed format has no block count to
        // divide by, so the reader must report the fact value given to the writer (777).
        EXPECT_EQ(reader.sampleFrames(),
                  c.format.isPcm() ? data.size() / c.format.blockAlign() : c.expectedFrames);
        std::vector<uint8_t> back(data.size());
        reader.read(0, back.data(), back.size());
        EXPECT_EQ(back, data);
        // Reading the full length from offset 10 would run past the end of the data, so the reader
        // must throw.
        EXPECT_THROW(reader.read(10, back.data(), back.size()), RiffError);
    }
}

TEST(WaveFile, MalformedFilesFailCleanly) {
    const std::vector<uint8_t> fmt = WaveFormat::Pcm(22050, 1, 16).bytes;
    const std::vector<uint8_t> samples(40, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> good = Riff({Chunk("fmt ", fmt), Chunk("data", samples)});
    // "cut in the header" keeps 20 bytes: the 12-byte RIFF header and the 8-byte fmt chunk header,
    // without its body. "cut in the data" drops the last 10 of the 40 sample bytes. "data overruns
    // RIFF" declares 140 data bytes.
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"other form", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"no format", Riff({Chunk("data", samples)})},
        {"format of 14 bytes",
         Riff({Chunk("fmt ", std::vector<uint8_t>(fmt.begin(), fmt.begin() + 14)), Chunk("data", samples)})},
        {"data overruns RIFF", Riff({Chunk("fmt ", fmt), Chunk("data", samples, 100)})},
        {"block align 0", Riff({Chunk("fmt ", std::vector<uint8_t>(18, 0)), Chunk("data", samples)})},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.end() - 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every image must be rejected by the constructor itself, before any read.
        EXPECT_THROW(WaveReader(std::make_unique<MemorySource>(c.bytes.data(), c.bytes.size())), RiffError);
    }
    // A format chunk of 16 bytes (no extra-size field) is fine; a PCM format's extra size reads as 0.
    std::vector<uint8_t> fmt16(fmt.begin(), fmt.begin() + 16);
    const auto shortFormat = Riff({Chunk("fmt ", fmt16), Chunk("data", samples)});
    WaveReader reader(std::make_unique<MemorySource>(shortFormat.data(), shortFormat.size()));
    EXPECT_EQ(reader.format(), WaveFormat::Pcm(22050, 1, 16));
    // 40 sample bytes at a block align of 2 give 20 frames.
    EXPECT_EQ(reader.sampleFrames(), 20u);
}

TEST(TempFiles, NamesCountUpFromTheTickAndLeaveAPlaceholder) {
    TempFolder folder;
    // With the tick fixed at 0xabc, the name is the prefix, the tick in lowercase hex, then the
    // suffix. The second call finds the first name taken by its placeholder and counts up to abd.
    // It also shows that a trailing slash on the folder is accepted.
    const auto tick = [] { return 0xabcu; };
    const std::string a = MakeTempName(folder.path(), "p_capture", ".avi", tick);
    const std::string b = MakeTempName(folder.path() + "/", "p_capture", ".avi", tick);
    EXPECT_EQ(a, folder.file("p_captureabc.avi"));
    EXPECT_EQ(b, folder.file("p_captureabd.avi"));
    std::ifstream placeholder(a);
    EXPECT_TRUE(placeholder.good());
    // A folder that does not exist yields an empty name.
    EXPECT_EQ(MakeTempName(folder.file("missing"), "x", ".wav", tick), "");
}

TEST(TempFiles, MoveReplacesTheTargetAndKeepsTheSourceOnFailure) {
    TempFolder folder;
    std::ofstream(folder.file("a")) << "new";
    std::ofstream(folder.file("b")) << "old";
    EXPECT_TRUE(MoveReplacing(folder.file("a"), folder.file("b")));
    std::string text;
    std::ifstream(folder.file("b")) >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(std::ifstream(folder.file("a")).good());
    // Moving into a folder that does not exist must fail and leave the source file in place.
    EXPECT_FALSE(MoveReplacing(folder.file("b"), folder.file("no/such/folder")));
    EXPECT_TRUE(std::ifstream(folder.file("b")).good());
}

}  // namespace
}  // namespace slidora::framecap

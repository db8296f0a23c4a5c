/*
 * Writes short slide-like clips through the threaded FrameWriter with each codec and bit depth,
 * then checks them with ffprobe, ffmpeg and AviReader. Source frames are 32-bit bottom-up
 * pictures. The 16- and 8-bit cases convert each frame first, and WrittenFile keeps the picture
 * each case stands for, so decoded frames can be scored by PSNR. Further tests drive
 * MsVideo1Encoder directly to count its output bytes, check that a fill colour that collides with
 * a skip code still decodes, and check that a failing disk surfaces as RiffError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "avi/avi_reader.h"
#include "avi/frame_writer.h"
#include "avi/msvideo1_encoder.h"
#include "media_tools.h"

namespace slidora::framecap {
namespace {

using test::TempFolder;

// PSNR of decoded BGRA frames against 32-bit bottom-up source frames.
double Psnr(const std::vector<uint8_t>& source, const std::vector<uint8_t>& decoded, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Source rows are read from the bottom because the decoder's raw BGRA output is
                // top-down. Only the three colour channels count; alpha is ignored.
                const double d =
                    double(source[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4 + size_t(c)]) -
                    decoded[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
                sum += d * d;
            }
    // Example: an MSE of 65.025 gives 10·log10(65025 / 65.025) = 30 dB, the floor used for lossy
    // cases. Identical pictures return 99, which the lossless cases require exactly.
    const double mse = sum / (double(width) * height * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<uint8_t> To16(const std::vector<uint8_t>& frame32) {
    std::vector<uint8_t> out(frame32.size() / 2);
    for (size_t i = 0; i < frame32.size() / 4; ++i) {
        const uint8_t* p = &frame32[4 * i];
        // Each BGRA pixel becomes a little-endian 5-5-5 word from the top five bits of each
        // channel. Example: B 255, G 0, R 8 gives 0x041f, stored as the bytes 0x1f, 0x04.
        const uint16_t v = uint16_t((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(v >> 8);
    }
    return out;
}

// A 3-3-2 colour table for 8-bit frames, as RGBQUAD entries.
std::vector<uint8_t> Palette332() {
    std::vector<uint8_t> table(1024);
    for (int i = 0; i < 256; ++i) {
        // Index bits 7-5 are red, 4-2 green and 1-0 blue. Blue's four levels step by 85 and the
        // other channels' eight levels by 255/7, so index 255 is (255, 255, 255). The fourth byte
        // of each entry stays zero.
        table[4 * size_t(i)] = uint8_t((i & 3) * 85);
        table[4 * size_t(i) + 1] = uint8_t(((i >> 2) & 7) * 255 / 7);
        table[4 * size_t(i) + 2] = uint8_t((i >> 5) * 255 / 7);
    }
    return table;
}

// An 8-bit frame of the nearest 3-3-2 colours; `seen` becomes the 32-bit picture it stands for.
std::vector<uint8_t> To8(const std::vector<uint8_t>& frame32, std::vector<uint8_t>& seen) {
    const std::vector<uint8_t> table = Palette332();
    std::vector<uint8_t> out(frame32.size() / 4);  // widths used here are multiples of 4
    seen.resize(frame32.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = &frame32[4 * i];
        // Each channel is rounded to its nearest level: red 200 gives (1400 + 127) / 255 = 5, and
        // blue 200 gives (600 + 127) / 255 = 2.
        const int index =
            ((p[2] * 7 + 127) / 255) << 5 | ((p[1] * 7 + 127) / 255) << 2 | (p[0] * 3 + 127) / 255;
        out[i] = uint8_t(index);
        // Only the colour bytes are replaced. PSNR is then measured against the palette picture
        // rather than the original, which is why lossless codecs reach 99 at 8 bits.
        std::copy_n(&table[4 * size_t(index)], 3, &seen[4 * i]);
    }
    return out;
}

struct WrittenFile {
    std::string path;
    std::vector<std::vector<uint8_t>> sources;  // the 32-bit frames written (slots 7 and 8 are skipped)
};

// Writes 24 slide-like frames at 12 fps with two skipped slots through the threaded frame writer.
WrittenFile WriteFrames(const TempFolder& folder, uint32_t codec, int bits, int width, int height,
                        int32_t quality = -1) {
    // The name joins the code and the depth, e.g. "ZMBV16.avi", so each case writes its own file
    // in the shared folder.
    WrittenFile file{folder.file(FourCCText(codec) + std::to_string(bits) + ".avi"), {}};
    CompressorSettings s;
    s.codec = codec;
    s.quality = quality;
    s.keyFrameRate = 10;
    s.width = width;
    s.height = height;
    s.bitCount = bits;
    s.rateNum = 12;
    AviStreamHeader h;
    h.type = kStreamVideo;
    h.handler = codec;
    h.rate = 12;
    FrameWriter writer(file.path, s, h,
                       MakeBitmapFormat(width, height, uint16_t(bits), 0, 0,
                                        bits == 8 ? Palette332() : std::vector<uint8_t>{}));
    // 26 slots are numbered but 7 and 8 are never written. The stream should report 26 frames,
    // while only 24 decode and `sources` holds 24 pictures in order.
    for (uint32_t slot = 0; slot < 26; ++slot) {
        const auto frame = test::SlideFrame(width, height, int(slot));
        if (slot == 7 || slot == 8)
            continue;
        // For 32- and 16-bit input `seen` stays the unquantized frame. The 16-bit cases therefore
        // lose precision in To16 as well as in the codec, and are held to 30 dB.
        std::vector<uint8_t> seen = frame;
        const auto input = bits == 16 ? To16(frame) : bits == 8 ? To8(frame, seen) : frame;
        file.sources.push_back(seen);
        writer.write(slot, input.data(), input.size());
    }
    // Closing finishes the file before any probe reads it.
    writer.close();
    return file;
}

TEST(Compressors, PeersDecodeEveryFrameOfEveryCompressor) {
    TempFolder folder;
    struct Case {
        const char* fourcc;
        int bits;
        const char* codecName;
        double minPsnr;
    };
    const Case cases[] = {
        {"MSVC", 32, "msvideo1", 30}, {"CRAM", 16, "msvideo1", 30}, {"DIB ", 32, "rawvideo", 99},
        {"ZMBV", 32, "zmbv", 99},     {"ZMBV", 16, "zmbv", 30},     {"MJPG", 32, "mjpeg", 30},
        {"FFV1", 32, "ffv1", 99},     {"qvsc", 32, "h264", 99},     {"qvsc", 16, "h264", 30},
        {"qvsc", 8, "h264", 99},      {"MSVC", 8, "msvideo1", 30},  {"ZMBV", 8, "zmbv", 99},
        {"DIB ", 8, "rawvideo", 99},
    };
    const int width = 160, height = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourcc) + " " + std::to_string(c.bits));
        // MakeFourCC takes a reference to a five-char array, so each four-letter literal, with its
        // terminator, is cast to one.
        const uint32_t codec = MakeFourCC(*reinterpret_cast<const char(*)[5]>(c.fourcc));
        const WrittenFile file = WriteFrames(folder, codec, c.bits, width, height);
        EXPECT_EQ(test::ProbeStream(file.path, "v", "codec_name"), c.codecName);
        EXPECT_EQ(test::ProbeStream(file.path, "v", "r_frame_rate"), "12/1");
        // nb_frames counts the two empty slots, while DecodeVideo yields one picture per non-empty
        // sample: hence 26 here against 24 below.
        EXPECT_EQ(test::ProbeStream(file.path, "v", "nb_frames"), "26");
        EXPECT_EQ(test::DecodeErrors(file.path), "");
        const auto decoded = test::DecodeVideo(file.path, width, height);
        ASSERT_EQ(decoded.size(), 24u);
        double worst = 99;
        for (size_t i = 0; i < decoded.size(); ++i)
            worst = std::min(worst, Psnr(file.sources[i], decoded[i], width, height));
        EXPECT_GE(worst, c.minPsnr);
        AviReader reader(file.path);
        EXPECT_TRUE(reader.isKeyFrame(0, 0));
        EXPECT_EQ(reader.header(0).handler, codec);
    }
}

TEST(Compressors, UnknownCodeOrUnusableFormatIsACodecError) {
    CompressorSettings s;
    s.width = 64;
    s.height = 48;
    s.codec = MakeFourCC("XXXX");
    // An unknown code, MSVC at 24 bits and MSVC at a width of 2 must each throw CodecError rather
    // than return an encoder.
    EXPECT_THROW(MakeVideoCompressor(s), CodecError);
    s.codec = MakeFourCC("MSVC");
    s.bitCount = 24;
    EXPECT_THROW(MakeVideoCompressor(s), CodecError);
    s.bitCount = 32;
    s.width = 2;
    EXPECT_THROW(MakeVideoCompressor(s), CodecError);
}

TEST(MsVideo1, UnchangedBlocksAreSkippedAndKeyFramesHaveNoSkips) {
    CompressorSettings s;
    s.codec = MakeFourCC("MSVC");
    s.width = 64;
    s.height = 32;
    s.keyFrameRate = 3;
    MsVideo1Encoder encoder(s);
    std::vector<uint16_t> picture(64 * 32, 0x1234);
    std::vector<uint8_t> out;
    encoder.encode555(picture.data(), true, out);
    // 64 by 32 pixels in 4 by 4 blocks is 128 blocks, and the key frame writes each one as a
    // 2-byte fill.
    EXPECT_EQ(out.size(), 128u * 2);  // 128 fill blocks
    encoder.encode555(picture.data(), false, out);
    // As a little-endian word these bytes are 0x8480, whose low byte, 128, is the frame's block
    // count.
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 0x84}));  // one skip code for the whole frame
    // Pixel (9, 5) lies in block column 2 of block row 1, so only that block differs. The expected
    // output is a 2-byte skip run, that block in 6 bytes, then a 2-byte skip run for the rest.
    picture[5 * 64 + 9] = 0x7fff;                       // one changed block: skip, two-colour block, skip
    encoder.encode555(picture.data(), false, out);
    EXPECT_EQ(out.size(), 2u + 6u + 2u);
    std::vector<uint16_t> busy(64 * 32);
    for (size_t i = 0; i < busy.size(); ++i)
        busy[i] = uint16_t((i * 2654435761u) >> 17) & 0x7fff;
    encoder.encode555(busy.data(), false, out);
    // Although this is not a key frame, no block is skipped, and each takes 18 bytes: 2 flag bytes
    // plus eight 2-byte colours.
    EXPECT_EQ(out.size(), 128u * 18);  // noise needs eight colours everywhere
}

TEST(MsVideo1, FillColoursThatLookLikeSkipCodesStayFills) {
    // A flat block whose colour has high byte 0x04..0x07 cannot be written as a one-colour block.
    TempFolder folder;
    CompressorSettings s;
    s.codec = MakeFourCC("CRAM");
    s.width = 8;
    s.height = 4;
    s.bitCount = 16;
    s.rateNum = 1;
    AviStreamHeader h;
    h.type = kStreamVideo;
    h.handler = s.codec;
    const std::string path = folder.file("c.avi");
    {
        // The writer lives in its own scope, so it is destroyed and the file finished before the
        // decode below.
        FrameWriter writer(path, s, h, MakeBitmapFormat(8, 4, 16, 0, 0));
        std::vector<uint8_t> frame(8 * 4 * 2);
        for (int i = 0; i < 32; ++i) {
            // Columns 0 to 3 hold 0x0500 and columns 4 to 7 hold 0x0123. The frame is thus two
            // flat 4 by 4 blocks, and the left one has the colliding colour.
            const uint16_t v = (i % 8) < 4 ? 0x0500 : 0x0123;
            frame[2 * size_t(i)] = uint8_t(v);
            frame[2 * size_t(i) + 1] = uint8_t(v >> 8);
        }
        writer.write(0, frame.data(), frame.size());
        writer.close();
    }
    const auto decoded = test::DecodeVideo(path, 8, 4);
    ASSERT_EQ(decoded.size(), 1u);
    // 0x0500: red 1, green 8, blue 0 -> about (8, 66, 0) in BGRA order (0, 66, 8).
    EXPECT_NEAR(decoded[0][1], 66, 3);
    EXPECT_NEAR(decoded[0][2], 8, 3);
    EXPECT_EQ(test::DecodeErrors(path), "");
}

TEST(FrameWriter, AFailedWriteIsReportedByTheNextCallsAndClose) {
    CompressorSettings s;
    s.codec = MakeFourCC("DIB ");
    s.width = 320;
    s.height = 240;
    AviStreamHeader h;
    h.type = kStreamVideo;
    // Every write to /dev/full fails with no space left on the device.
    FrameWriter writer("/dev/full", s, h, MakeBitmapFormat(320, 240, 32, 0, 0));
    const std::vector<uint8_t> frame(320 * 240 * 4, 5);
    bool thrown = false;
    // The writer works on another thread, so a failure may surface only on a later call. Up to 100
    // frames of 307200 bytes are offered until one throws.
    for (uint32_t i = 0; i < 100 && !thrown; ++i) {
        try {
            writer.write(i, frame.data(), frame.size());
        } catch (const RiffError&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    // close must raise the stored failure again rather than report success.
    EXPECT_THROW(writer.close(), RiffError);
}

}  // namespace
}  // namespace slidora::framecap

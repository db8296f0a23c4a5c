/*
 * Reads and writes RIFF WAVE files. WaveReader parses the chunks once at construction and keeps
 * the format, the data chunk's place and a frame count, then serves bounds-checked reads.
 * WaveWriter writes the header with zero sizes, appends sample data and patches both sizes in
 * close, which runs once; the destructor calls it too.
 */
#include "wave_file.h"

#include <vector>

namespace slidora::framecap {

WaveReader::WaveReader(const std::string& path) : source_(std::make_unique<FileSource>(path)) {
    parse();
}

WaveReader::WaveReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
    parse();
}

void WaveReader::parse() {
    // The first top-level chunk must be a WAVE form; its sub-chunks start after the 4-byte form
    // type.
    const RiffChunk riff = ReadRiffChunks(*source_, MakeFourCC("WAVE")).front();
    bool haveFormat = false, haveData = false, haveFact = false;
    for (const RiffChunk& c : ReadChunks(*source_, riff.dataOffset + 4, riff.dataOffset + riff.size)) {
        if (c.id == MakeFourCC("fmt ") && !haveFormat) {
            if (c.size < 16)
                throw RiffError("format chunk too short");
            if (c.size > 65536)
                throw RiffError("format chunk too long");
            // The buffer holds at least 18 bytes, zero-filled, so a 16-byte format chunk reads as
            // having a zero extension size.
            std::vector<uint8_t> bytes(c.size < 18 ? 18 : c.size, 0);
            source_->readAt(c.dataOffset, bytes.data(), c.size);
            format_ = WaveFormat::FromBytes(bytes.data(), bytes.size());
            // PCM formats are kept as exactly 18 bytes with a zero extension size, whatever the
            // chunk carried.
            if (format_.isPcm()) {
                format_.bytes.resize(18);
                format_.bytes[16] = format_.bytes[17] = 0;
            }
            haveFormat = true;
        } else if (c.id == MakeFourCC("data") && !haveData) {
            dataOffset_ = c.dataOffset;
            dataSize_ = c.size;
            haveData = true;
        } else if (c.id == MakeFourCC("fact") && !haveFact && c.size >= 4) {
            uint8_t b[4];
            source_->readAt(c.dataOffset, b, 4);
            sampleFrames_ = GetLE32(b);
            haveFact = true;
        }
    }
    if (!haveFormat)
        throw RiffError("wave file without format");
    if (format_.blockAlign() == 0)
        throw RiffError("wave format with block align 0");
    if (!haveFact)
        sampleFrames_ = dataSize_ / format_.blockAlign();
}

void WaveReader::read(uint32_t position, void* buffer, size_t n) const {
    // The sum is taken in 64 bits, so a large position plus n cannot wrap past the check.
    if (uint64_t(position) + n > dataSize_)
        throw RiffError("read past the wave data");
    source_->readAt(dataOffset_ + position, buffer, n);
}

WaveWriter::WaveWriter(const std::string& path, const WaveFormat& format, uint32_t factSampleFrames)
    : sink_(path) {
    // For an 18-byte PCM format, the header is 46 bytes and the data size field sits at offset 42.
    std::vector<uint8_t> head;
    PutLE32(head, MakeFourCC("RIFF"));
    PutLE32(head, 0);
    PutLE32(head, MakeFourCC("WAVE"));
    PutLE32(head, MakeFourCC("fmt "));
    PutLE32(head, uint32_t(format.bytes.size()));
    head.insert(head.end(), format.bytes.begin(), format.bytes.end());
    if (format.bytes.size() & 1)
        head.push_back(0);
    if (!format.isPcm()) {
        PutLE32(head, MakeFourCC("fact"));
        PutLE32(head, 4);
        PutLE32(head, factSampleFrames);
    }
    PutLE32(head, MakeFourCC("data"));
    dataSizeAt_ = head.size();
    PutLE32(head, 0);
    sink_.write(head.data(), head.size());
}

WaveWriter::~WaveWriter() {
    try {
        close();
    } catch (...) {
        // Destruction on an error path: the caller already reports the failure.
    }
}

void WaveWriter::write(const void* data, size_t n) {
    // Keeps the whole file, header included, below the 32-bit size limit.
    if (dataBytes_ + n > 0xfffffff0u - dataSizeAt_)
        throw RiffError("wave file beyond 4 GB");
    sink_.write(data, n);
    dataBytes_ += n;
}

void WaveWriter::close() {
    if (closed_)
        return;
    closed_ = true;
    // RIFF chunks are padded to even length; the data size stays unpadded. With 1001 data bytes
    // after a 46-byte header, the file is 1048 bytes and the RIFF size 1040, excluding the first 8
    // bytes.
    if (dataBytes_ & 1)
        sink_.write("", 1);
    sink_.patchLE32(dataSizeAt_, uint32_t(dataBytes_));
    sink_.patchLE32(4, uint32_t(sink_.position() - 8));
    sink_.close();
}

}  // namespace slidora::framecap

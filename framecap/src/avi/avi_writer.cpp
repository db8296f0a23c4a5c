/*
 * Writes an AVI file in one pass and patches its headers at the end. begin, run on the first
 * write, lays out the header lists with space reserved for values known only at close and opens
 * the movi list. Each sample goes through writeChunk, which closes the current RIFF segment and
 * opens an AVIX one when the next chunk would pass riffLimit_. finishSegment appends each stream's
 * standard index, plus idx1 in the first segment, and patches the list sizes. close finishes the
 * last segment and patches avih, strh, indx and dmlh in place.
 */
#include "avi_writer.h"

#include <algorithm>

namespace slidora::framecap {

namespace {
// One super-index entry per segment that holds chunks of a stream.
constexpr uint32_t kSuperEntries = 256;  // 256 RIFF chunks of at most 1 GB each
// Super index size: a 24-byte header plus 16 bytes per entry.
constexpr uint32_t kIndxSize = 24 + 16 * kSuperEntries;

// Two decimal digits and a two-letter suffix: stream 3 with "wb" gives "03wb".
uint32_t StreamChunkId(int stream, const char (&suffix)[3]) {
    return uint32_t('0' + stream / 10) | uint32_t('0' + stream % 10) << 8 |
           uint32_t(uint8_t(suffix[0])) << 16 | uint32_t(uint8_t(suffix[1])) << 24;
}

void PutChunkHeader(std::vector<uint8_t>& b, uint32_t id, uint32_t size) {
    PutLE32(b, id);
    PutLE32(b, size);
}
}  // namespace

AviWriter::AviWriter(const std::string& path, uint64_t riffLimit) : sink_(path), riffLimit_(riffLimit) {}

AviWriter::~AviWriter() = default;

int AviWriter::addStream(const AviStreamHeader& header, const std::vector<uint8_t>& format) {
    // Headers are written at the first sample, so the set of streams is fixed from then on.
    if (begun_)
        throw RiffError("stream added after the first sample");
    if (streams_.size() >= 99)
        throw RiffError("too many streams");
    Stream s;
    s.header = header;
    s.format = format;
    const int n = int(streams_.size());
    const bool video = header.type == kStreamVideo;
    // Uncompressed video (compression 0) uses "db" chunks, other video "dc", and everything else
    // "wb".
    const bool raw = video && format.size() >= 40 && BitmapHeader::FromBytes(format).compression == 0;
    s.dataId = video ? StreamChunkId(n, raw ? "db" : "dc") : StreamChunkId(n, "wb");
    s.paletteId = StreamChunkId(n, "pc");
    // Adds the two digits onto the '0' bytes of "ix00": stream 12 gives "ix12".
    s.indexId = MakeFourCC("ix00") + uint32_t(n / 10) * (1u << 16) + uint32_t(n % 10) * (1u << 24);
    streams_.push_back(std::move(s));
    return n;
}

// Lays out the header lists once, with zero sizes and zeroed avih, indx and dmlh bodies that
// close() overwrites at the recorded offsets. The RIFF size is filled in by finishSegment.
void AviWriter::begin() {
    if (begun_)
        return;
    begun_ = true;
    std::vector<uint8_t> b;
    PutChunkHeader(b, MakeFourCC("RIFF"), 0);
    PutLE32(b, MakeFourCC("AVI "));
    const size_t hdrlAt = b.size();
    PutChunkHeader(b, MakeFourCC("LIST"), 0);
    PutLE32(b, MakeFourCC("hdrl"));
    avihAt_ = b.size();
    PutChunkHeader(b, MakeFourCC("avih"), 56);
    b.resize(b.size() + 56, 0);
    for (Stream& s : streams_) {
        const size_t strlAt = b.size();
        PutChunkHeader(b, MakeFourCC("LIST"), 0);
        PutLE32(b, MakeFourCC("strl"));
        s.strhAt = b.size();
        PutChunkHeader(b, MakeFourCC("strh"), 56);
        const auto strh = s.header.toBytes();
        b.insert(b.end(), strh.begin(), strh.end());
        PutChunkHeader(b, MakeFourCC("strf"), uint32_t(s.format.size()));
        b.insert(b.end(), s.format.begin(), s.format.end());
        // RIFF chunks start on even offsets, so an odd format gets a pad byte.
        if (s.format.size() & 1)
            b.push_back(0);
        s.indxAt = b.size();
        PutChunkHeader(b, MakeFourCC("indx"), kIndxSize);
        b.resize(b.size() + kIndxSize, 0);
        // The strl size is known only once its format and indx have been appended.
        SetLE32(&b[strlAt + 4], uint32_t(b.size() - strlAt - 8));
    }
    const size_t odmlAt = b.size();
    // Fixed size: the 4-byte list type plus the 8-byte dmlh header and its 248 bytes.
    PutChunkHeader(b, MakeFourCC("LIST"), 4 + 8 + 248);
    PutLE32(b, MakeFourCC("odml"));
    dmlhAt_ = b.size();
    PutChunkHeader(b, MakeFourCC("dmlh"), 248);
    b.resize(b.size() + 248, 0);
    (void)odmlAt;
    SetLE32(&b[hdrlAt + 4], uint32_t(b.size() - hdrlAt - 8));
    sink_.write(b.data(), b.size());
    riffAt_ = 0;
    // moviAt_ is the movi LIST header. idx1 offsets count from its type field at moviAt_ + 8.
    moviAt_ = sink_.position();
    std::vector<uint8_t> movi;
    PutChunkHeader(movi, MakeFourCC("LIST"), 0);
    PutLE32(movi, MakeFourCC("movi"));
    sink_.write(movi.data(), movi.size());
}

void AviWriter::startSegment() {
    std::vector<uint8_t> b;
    // Each AVIX segment has its own RIFF and movi list, whose sizes finishSegment patches.
    riffAt_ = sink_.position();
    PutChunkHeader(b, MakeFourCC("RIFF"), 0);
    PutLE32(b, MakeFourCC("AVIX"));
    moviAt_ = riffAt_ + b.size();
    PutChunkHeader(b, MakeFourCC("LIST"), 0);
    PutLE32(b, MakeFourCC("movi"));
    sink_.write(b.data(), b.size());
}

void AviWriter::finishSegment() {
    // Standard indexes of this segment go at the end of its movi list, as OpenDML readers expect.
    for (Stream& s : streams_) {
        if (s.segment.empty())
            continue;
        if (s.super.size() >= kSuperEntries)
            throw RiffError("AVI file too large");
        // Entries store 32-bit offsets relative to the segment's first chunk. A segment stays
        // within riffLimit_, so the differences fit.
        const uint64_t base = s.segment.front().dataOffset;
        std::vector<uint8_t> b;
        PutChunkHeader(b, s.indexId, uint32_t(24 + 8 * s.segment.size()));
        PutLE16(b, 2);
        b.push_back(0);
        b.push_back(1);  // index of chunks
        PutLE32(b, uint32_t(s.segment.size()));
        PutLE32(b, s.dataId);
        PutLE64(b, base);
        PutLE32(b, 0);
        for (const IndexEntry& e : s.segment) {
            PutLE32(b, uint32_t(e.dataOffset - base));
            // The high bit marks a non-key chunk.
            PutLE32(b, e.size | (e.key ? 0u : 0x80000000u));
        }
        // The super entry records where this standard index lies, its size, and the frames or
        // blocks it covers.
        s.super.push_back({sink_.position(), uint32_t(b.size()), s.segmentDuration});
        sink_.write(b.data(), b.size());
        s.segment.clear();
        s.segmentDuration = 0;
    }
    // The standard indexes were written before this patch, so the movi size includes them; idx1
    // then follows movi inside the first RIFF.
    sink_.patchLE32(moviAt_ + 4, uint32_t(sink_.position() - moviAt_ - 8));
    if (firstRiff_) {
        std::vector<uint8_t> b;
        PutChunkHeader(b, MakeFourCC("idx1"), uint32_t(16 * idx1_.size()));
        for (const Idx1Entry& e : idx1_) {
            PutLE32(b, e.id);
            PutLE32(b, e.flags);
            PutLE32(b, e.offset);
            PutLE32(b, e.size);
        }
        sink_.write(b.data(), b.size());
        idx1_.clear();
        idx1_.shrink_to_fit();
        // The frame count of the first segment, reported in avih for readers that see only the
        // first RIFF.
        for (Stream& s : streams_)
            s.firstRiffLength = s.length;
    }
    // Patched after idx1 so the first RIFF's size includes it.
    sink_.patchLE32(riffAt_ + 4, uint32_t(sink_.position() - riffAt_ - 8));
    firstRiff_ = false;
}

void AviWriter::writeChunk(int stream, uint32_t id, const void* data, size_t size, bool key, bool timed) {
    Stream& s = streams_[size_t(stream)];
    if (size > 0x7ffffff0u)
        throw RiffError("sample too large");
    // Room for this chunk, the pending standard indexes and, in the first chunk, idx1.
    uint64_t pending = 8 + size + 1 + 24 * streams_.size() + 64;
    for (const Stream& t : streams_)
        pending += 8 * t.segment.size();
    if (firstRiff_)
        pending += 16 * (idx1_.size() + 1);
    if (sink_.position() - riffAt_ + pending > riffLimit_) {
        finishSegment();
        startSegment();
    }
    std::vector<uint8_t> head;
    PutChunkHeader(head, id, uint32_t(size));
    const uint64_t at = sink_.position();
    sink_.write(head.data(), head.size());
    if (size)
        sink_.write(data, size);
    // Pad byte that keeps the next chunk on an even offset.
    if (size & 1)
        sink_.write("", 1);
    if (firstRiff_)
        idx1_.push_back({id, (key ? kIndexKeyFrame : 0) | (timed ? 0 : kIndexNoTime),
                         uint32_t(at - (moviAt_ + 8)), uint32_t(size)});
    // Only timed chunks enter the standard index; palette changes appear in idx1 alone, flagged as
    // taking no time.
    if (timed)
        s.segment.push_back({at + 8, uint32_t(size), key});
    // The largest chunk feeds the suggested buffer sizes written at close.
    s.maxChunk = std::max(s.maxChunk, uint32_t(size));
}

AviWriter::Stream& AviWriter::writableStream(int stream) {
    if (closed_)
        throw RiffError("file closed");
    if (stream < 0 || size_t(stream) >= streams_.size())
        throw RiffError("no such stream");
    // Writes the headers on the first sample or palette change.
    begin();
    return streams_[size_t(stream)];
}

void AviWriter::writeSample(int stream, uint32_t position, const void* data, size_t size, bool keyFrame) {
    Stream& s = writableStream(stream);
    // Video: one chunk per frame, with the gap filled by empty chunks. Example: length 5 and
    // position 8 write empty frames 5, 6 and 7, then the frame at 8, leaving length 9.
    if (s.header.sampleSize == 0) {
        if (position < s.length)
            throw RiffError("sample position already written");
        while (s.length < position) {
            writeChunk(stream, s.dataId, nullptr, 0, false, true);
            ++s.length;
            ++s.segmentDuration;
        }
        writeChunk(stream, s.dataId, data, size, keyFrame, true);
        ++s.length;
        ++s.segmentDuration;
    } else {
        // Blocks must arrive contiguously and whole: with a sample size of 4, 4096 bytes add 1024
        // blocks.
        if (position != s.length)
            throw RiffError("audio samples out of order");
        if (size % s.header.sampleSize)
            throw RiffError("partial audio block");
        writeChunk(stream, s.dataId, data, size, true, true);
        const uint32_t blocks = uint32_t(size / s.header.sampleSize);
        s.length += blocks;
        s.segmentDuration += blocks;
    }
}

void AviWriter::setFormat(int stream, uint32_t position, const std::vector<uint8_t>& format) {
    Stream& s = writableStream(stream);
    const uint32_t entries = ColorTableEntries(format);
    // Only video streams whose new colour table has the same size as the stream's, from 1 to 256
    // entries.
    if (s.header.type != kStreamVideo || entries == 0 || entries > 256 ||
        entries != ColorTableEntries(s.format))
        throw RiffError("only palette changes of the same size can be written");
    // Skipped slots before the change keep the old palette.
    while (s.length < position) {
        writeChunk(stream, s.dataId, nullptr, 0, false, true);
        ++s.length;
        ++s.segmentDuration;
    }
    std::vector<uint8_t> b;
    b.push_back(0);
    b.push_back(uint8_t(entries & 0xff));  // 0 means 256
    PutLE16(b, 0);
    // Palette-change entries are red, green, blue and flags, the reverse order of the table's
    // entries.
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* q = &format[40 + 4 * i];  // RGBQUAD: blue, green, red
        b.push_back(q[2]);
        b.push_back(q[1]);
        b.push_back(q[0]);
        b.push_back(0);
    }
    writeChunk(stream, s.paletteId, b.data(), b.size(), false, false);
    // Kept in the in-memory header; close() writes it when it patches the strh.
    s.header.flags |= kStreamFlagPaletteChanges;
}

void AviWriter::close() {
    if (closed_)
        return;
    // Writes the headers even when nothing was written, so an empty file still gets a complete
    // header.
    begin();
    closed_ = true;
    finishSegment();
    const Stream* video = nullptr;
    // avih takes its timing, frame count and size from the first video stream.
    for (const Stream& s : streams_)
        if (s.header.type == kStreamVideo && !video)
            video = &s;
    std::vector<uint8_t> avih;
    uint32_t maxChunk = 0;
    for (const Stream& s : streams_)
        maxChunk = std::max(maxChunk, s.maxChunk);
    int32_t width = 0, height = 0;
    if (video && video->format.size() >= 40) {
        const BitmapHeader bh = BitmapHeader::FromBytes(video->format);
        width = bh.width;
        // A negative height marks a top-down bitmap; avih gets its magnitude.
        height = bh.height < 0 ? -bh.height : bh.height;
    }
    // Microseconds per frame: scale / rate seconds, so scale 1 and rate 25 give 40000.
    PutLE32(avih, video && video->header.rate
                      ? uint32_t(1000000ull * video->header.scale / video->header.rate)
                      : 0);
    PutLE32(avih, 0);
    PutLE32(avih, 0);
    PutLE32(avih, 0x10 | (streams_.size() > 1 ? 0x100 : 0));  // has index, interleaved
    // Total frames in the first RIFF only; dmlh carries the full count.
    PutLE32(avih, video ? video->firstRiffLength : 0);
    PutLE32(avih, 0);
    PutLE32(avih, uint32_t(streams_.size()));
    // The largest chunk plus its 8-byte header.
    PutLE32(avih, maxChunk + 8);
    PutLE32(avih, uint32_t(width));
    PutLE32(avih, uint32_t(height));
    avih.resize(56, 0);
    sink_.patch(avihAt_ + 8, avih.data(), avih.size());
    for (Stream& s : streams_) {
        AviStreamHeader h = s.header;
        h.length = s.length;
        h.suggestedBufferSize = std::max(h.suggestedBufferSize, s.maxChunk);
        const auto strh = h.toBytes();
        sink_.patch(s.strhAt + 8, strh.data(), strh.size());
        std::vector<uint8_t> indx;
        // Super index: four 32-bit words per entry, index type 0 (an index of indexes), and
        // entries starting at byte 24.
        PutLE16(indx, 4);
        indx.push_back(0);
        indx.push_back(0);  // index of indexes
        PutLE32(indx, uint32_t(s.super.size()));
        PutLE32(indx, s.dataId);
        indx.resize(24, 0);
        for (const SuperEntry& e : s.super) {
            PutLE64(indx, e.offset);
            PutLE32(indx, e.size);
            PutLE32(indx, e.duration);
        }
        sink_.patch(s.indxAt + 8, indx.data(), indx.size());
    }
    std::vector<uint8_t> dmlh;
    // The first dmlh field is the video frame count across all segments.
    PutLE32(dmlh, video ? video->length : 0);
    sink_.patch(dmlhAt_ + 8, dmlh.data(), dmlh.size());
    sink_.close();
}

}  // namespace slidora::framecap

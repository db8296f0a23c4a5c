/*
 * Parses an AVI file once, in the constructor, into per-stream lists of chunk locations, key
 * flags, block positions and palette changes, then serves random reads from the ByteSource. parse
 * reads the headers from the first RIFF chunk and idx1 key flags, collects every movi range, and
 * only then calls walkMovi, so stream numbers can be checked against streams_. Key flags from
 * standard indexes override idx1, and chunks absent from both get defaults. Reads seek straight to
 * recorded data offsets.
 */
#include "avi_reader.h"

#include <algorithm>
#include <unordered_map>

namespace slidora::framecap {

namespace {
// Stream number from the two ASCII digits in the low bytes of a chunk id: "01wb" gives 1, and any
// non-digit gives -1 so walkMovi ignores the chunk.
int StreamNumber(uint32_t id) {
    const int a = int(id & 0xff) - '0', b = int((id >> 8) & 0xff) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9)
        return -1;
    return a * 10 + b;
}
// The two letters after the stream number, such as "pc" for palette changes.
uint16_t ChunkSuffix(uint32_t id) {
    return uint16_t(id >> 16);
}
constexpr uint16_t kSuffixPalette = uint16_t('p' | 'c' << 8);
}  // namespace

AviReader::AviReader(const std::string& path) : source_(std::make_unique<FileSource>(path)) {
    parse();
}

AviReader::AviReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
    parse();
}

// Every public accessor goes through here, so a bad stream number throws RiffError rather than
// indexing out of range.
const AviReader::Stream& AviReader::at(int stream) const {
    if (stream < 0 || size_t(stream) >= streams_.size())
        throw RiffError("no such stream");
    return streams_[size_t(stream)];
}

int AviReader::findStream(uint32_t type) const {
    for (size_t i = 0; i < streams_.size(); ++i)
        if (streams_[i].header.type == type)
            return int(i);
    return -1;
}

void AviReader::parse() {
    // Top-level RIFF chunks. The first must be "AVI ", and the loop below accepts later ones only
    // while they are "AVIX".
    const std::vector<RiffChunk> riffs = ReadRiffChunks(*source_, MakeFourCC("AVI "));
    // Data offset of a chunk to its key flag, filled from idx1 and then from standard indexes.
    std::unordered_map<uint64_t, bool> keys;
    bool haveHeaders = false;
    std::vector<std::pair<uint64_t, uint64_t>> movis;
    for (size_t r = 0; r < riffs.size(); ++r) {
        const RiffChunk& riff = riffs[r];
        if (r > 0 && riff.listType != MakeFourCC("AVIX"))
            break;
        uint64_t moviTypeAt = 0;
        // Starts 4 bytes into the RIFF data to step over its form type.
        const auto top = ReadChunks(*source_, riff.dataOffset + 4, riff.dataOffset + riff.size);
        for (const RiffChunk& c : top) {
            // Stream headers are taken only from the first RIFF chunk.
            if (c.id == MakeFourCC("LIST") && c.listType == MakeFourCC("hdrl") && r == 0) {
                for (const RiffChunk& strl : ReadChunks(*source_, c.dataOffset + 4, c.dataOffset + c.size)) {
                    if (strl.id != MakeFourCC("LIST") || strl.listType != MakeFourCC("strl"))
                        continue;
                    Stream s;
                    bool haveStrh = false;
                    for (const RiffChunk& e :
                         ReadChunks(*source_, strl.dataOffset + 4, strl.dataOffset + strl.size)) {
                        // The first strh is used, and a strf only while no format has been read,
                        // so later duplicates are ignored.
                        if (e.id == MakeFourCC("strh") && !haveStrh) {
                            std::vector<uint8_t> b(e.size);
                            source_->readAt(e.dataOffset, b.data(), b.size());
                            s.header = AviStreamHeader::FromBytes(b.data(), b.size());
                            haveStrh = true;
                        } else if (e.id == MakeFourCC("strf") && s.format.empty()) {
                            // Caps the format at 1 MiB before allocating a buffer for it.
                            if (e.size > (1u << 20))
                                throw RiffError("stream format too large");
                            s.format.resize(e.size);
                            source_->readAt(e.dataOffset, s.format.data(), e.size);
                        }
                    }
                    if (!haveStrh)
                        throw RiffError("stream list without header");
                    // Chunk ids hold the stream number as two decimal digits, so more than 100
                    // streams could never be addressed.
                    if (streams_.size() >= 100)
                        throw RiffError("too many streams");
                    streams_.push_back(std::move(s));
                }
                haveHeaders = true;
            } else if (c.id == MakeFourCC("LIST") && c.listType == MakeFourCC("movi")) {
                // Movi ranges start past the list type and are walked after every RIFF chunk is
                // read.
                movis.push_back({c.dataOffset + 4, c.dataOffset + c.size});
                // Offset of the first movi list's type field, the base of relative idx1 offsets.
                // While it is 0, an idx1 seen before any movi list is skipped.
                if (r == 0)
                    moviTypeAt = c.dataOffset;
            } else if (c.id == MakeFourCC("idx1") && r == 0 && moviTypeAt) {
                // Each idx1 entry is 16 bytes (id, flags, offset, size); a partial trailing entry
                // is dropped.
                const uint32_t n = c.size / 16;
                std::vector<uint8_t> b(size_t(n) * 16);
                source_->readAt(c.dataOffset, b.data(), b.size());
                // Offsets are relative to the "movi" type field, or absolute in some writers' files.
                const bool absolute = n > 0 && GetLE32(&b[8]) >= moviTypeAt;
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t* e = &b[size_t(i) * 16];
                    const uint64_t header = absolute ? GetLE32(e + 8) : moviTypeAt + GetLE32(e + 8);
                    // Adding 8 skips the chunk header, so the key matches Chunk::offset, which is
                    // a data offset.
                    keys[header + 8] = (GetLE32(e + 4) & kIndexKeyFrame) != 0;
                }
            }
        }
    }
    if (!haveHeaders)
        throw RiffError("AVI file without headers");
    for (const auto& [begin, end] : movis)
        walkMovi(begin, end, 0);
    // Standard indexes (read while walking) win over idx1 where both speak of a chunk.
    for (const auto& [offset, key] : keyByOffset_)
        keys[offset] = key;
    keyByOffset_.clear();
    for (Stream& s : streams_) {
        uint64_t blocks = 0;
        for (size_t i = 0; i < s.chunks.size(); ++i) {
            Chunk& c = s.chunks[i];
            const auto k = keys.find(c.offset);
            // Chunks no index mentions: non-video chunks are key, and video chunks are key only at
            // index 0, or everywhere when the file had no index at all.
            c.key = k != keys.end() ? k->second : (s.header.type != kStreamVideo || i == 0 || keys.empty());
            // Running block count. With a sample size of 4 and chunks of 4096 and 2048 bytes,
            // firstBlock is 0 and then 1024; bytes short of a whole block add nothing.
            c.firstBlock = blocks;
            if (s.header.sampleSize)
                blocks += c.size / s.header.sampleSize;
        }
        // An audio stream without a sample size takes the block align stored at byte 12 of its
        // WAVEFORMATEX.
        if (s.header.type == kStreamAudio && s.header.sampleSize == 0 && s.format.size() >= 14)
            s.header.sampleSize = GetLE16(&s.format[12]);
    }
}

// Sorts the chunks of a movi range. LIST chunks are entered up to two levels deep, "ix" chunks
// feed keyByOffset_, and stream chunks are appended per stream in file order, which makes their
// index their frame number.
void AviReader::walkMovi(uint64_t begin, uint64_t end, int depth) {
    for (const RiffChunk& c : ReadChunks(*source_, begin, end)) {
        if (c.id == MakeFourCC("LIST")) {
            if (depth < 2)
                walkMovi(c.dataOffset + 4, c.dataOffset + c.size, depth + 1);
            continue;
        }
        if ((c.id & 0xffff) == ('i' | 'x' << 8)) {
            if (c.size < 24)
                continue;
            std::vector<uint8_t> b(c.size);
            source_->readAt(c.dataOffset, b.data(), b.size());
            // Accepts only an index of chunks: two 32-bit words per entry and an index type of 1
            // at byte 3.
            if (GetLE16(&b[0]) != 2 || b[3] != 1)
                continue;
            // The entry count is clamped to what the chunk holds: a 24-byte header plus 8 bytes
            // per entry.
            const uint32_t n = std::min<uint32_t>(GetLE32(&b[4]), (c.size - 24) / 8);
            // The entry offsets are 32-bit values relative to this 64-bit base. A set high bit in
            // the size word marks a non-key chunk.
            const uint64_t base = GetLE64(&b[12]);
            for (uint32_t i = 0; i < n; ++i)
                keyByOffset_.push_back(
                    {base + GetLE32(&b[24 + 8 * i]), (GetLE32(&b[28 + 8 * i]) & 0x80000000u) == 0});
            continue;
        }
        const int n = StreamNumber(c.id);
        if (n < 0 || size_t(n) >= streams_.size())
            continue;
        Stream& s = streams_[size_t(n)];
        // A palette change records the count of frame chunks before it, so it takes effect at the
        // next frame.
        if (ChunkSuffix(c.id) == kSuffixPalette)
            s.palettes.push_back({uint32_t(s.chunks.size()), c.dataOffset, c.size});
        else
            s.chunks.push_back({c.dataOffset, c.size, false, 0});
    }
}

// chunks.at throws std::out_of_range for a bad chunk index. An empty chunk gives an empty output
// without a read.
void AviReader::readChunk(int stream, uint32_t i, std::vector<uint8_t>& out) const {
    const Chunk& c = at(stream).chunks.at(i);
    out.resize(c.size);
    if (c.size)
        source_->readAt(c.offset, out.data(), c.size);
}

// Streams without a sample size count one block per chunk.
uint64_t AviReader::blockCount(int stream) const {
    const Stream& s = at(stream);
    if (!s.header.sampleSize)
        return s.chunks.size();
    return s.chunks.empty() ? 0 : s.chunks.back().firstBlock + s.chunks.back().size / s.header.sampleSize;
}

void AviReader::readBlocks(int stream, uint64_t position, uint32_t count, std::vector<uint8_t>& out) const {
    const Stream& s = at(stream);
    out.clear();
    const uint32_t align = s.header.sampleSize;
    if (!align)
        throw RiffError("stream is not counted in blocks");
    // Finds the first chunk starting after position; stepping back gives the chunk that holds it,
    // or the last chunk before it.
    auto it = std::upper_bound(s.chunks.begin(), s.chunks.end(), position,
                               [](uint64_t p, const Chunk& c) { return p < c.firstBlock; });
    // Because the first chunk starts at block 0, this happens only when the stream has no chunks.
    if (it == s.chunks.begin())
        return;
    --it;
    while (it != s.chunks.end() && count > 0) {
        const uint64_t inChunk = it->size / align;
        // Skips a chunk that ends at or before position, for example one holding less than a whole
        // block.
        if (position >= it->firstBlock + inChunk) {
            ++it;
            continue;
        }
        // Example: a chunk at block 1000 holding 500 blocks, with position 1200 and count 400,
        // gives skip 200 and take 300; the next chunk then supplies the remaining 100.
        const uint64_t skip = position - it->firstBlock;
        const uint32_t take = uint32_t(std::min<uint64_t>(count, inChunk - skip));
        const size_t old = out.size();
        out.resize(old + size_t(take) * align);
        source_->readAt(it->offset + skip * align, out.data() + old, size_t(take) * align);
        position += take;
        count -= take;
        ++it;
    }
}

// Each palette-change frame once, with consecutive changes at the same frame merged.
std::vector<uint32_t> AviReader::formatChanges(int stream) const {
    std::vector<uint32_t> frames;
    for (const PaletteChange& p : at(stream).palettes)
        if (frames.empty() || frames.back() != p.frame)
            frames.push_back(p.frame);
    return frames;
}

// Replays every palette change up to and including frame onto a copy of the stream's colour table.
// Entries past the table's size are ignored.
std::vector<uint8_t> AviReader::formatAt(int stream, uint32_t frame) const {
    const Stream& s = at(stream);
    std::vector<uint8_t> format = s.format;
    const uint32_t entries = ColorTableEntries(format);
    for (const PaletteChange& p : s.palettes) {
        if (p.frame > frame)
            break;
        if (p.size < 4)
            throw RiffError("palette change too short");
        std::vector<uint8_t> b(p.size);
        source_->readAt(p.offset, b.data(), b.size());
        const uint32_t first = b[0];
        // The change header holds the first entry, a count where 0 means 256, and two flag bytes.
        // Entries are red, green, blue and flags, while the table is blue, green, red, hence the
        // swap.
        const uint32_t count = b[1] ? b[1] : 256;
        for (uint32_t i = 0; i < count && 4 + 4 * i + 3 < b.size() && first + i < entries; ++i) {
            uint8_t* q = &format[40 + 4 * (first + i)];
            q[0] = b[4 + 4 * i + 2];
            q[1] = b[4 + 4 * i + 1];
            q[2] = b[4 + 4 * i];
        }
    }
    return format;
}

}  // namespace slidora::framecap

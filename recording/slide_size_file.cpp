/*
 * Reads the slide size a .pptx or .odp file declares without starting an office. A small ZIP
 * reader finds one member by walking the file's central directory from its end record. Stored
 * members are returned as they are, and deflated ones are inflated with zlib. The member's XML is
 * then scanned with Qt's stream reader: PowerPoint's presentation part gives the size in EMU,
 * while OpenDocument's styles give a page layout whose lengths carry units. Every failure along
 * the way becomes an empty optional.
 */
#include "slide_size_file.h"

#include <zlib.h>

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace slidora {

namespace {

// The XML parts asked for are small; a larger one is taken for a damaged or hostile file.
constexpr uint32_t kMaxPartBytes = 16u << 20;
// The end record sits in the last 22 bytes plus a comment of at most 64 KiB.
constexpr std::streamoff kMaxTailBytes = 22 + 65535;

uint32_t Le16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le32(const unsigned char* p) {
    // Reads little-endian values byte by byte, so neither host byte order nor alignment matters.
    return Le16(p) | Le16(p + 2) << 16;
}

// One member of a ZIP file, stored or deflated; nothing for ZIP64, encrypted or oversized members.
std::optional<std::string> ReadZipMember(const std::string& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 22)
        return std::nullopt;
    // Only the tail that can hold the end record is read; a file shorter than the maximum is read
    // whole.
    const std::streamoff tailStart = size - std::min(size, kMaxTailBytes);
    std::vector<unsigned char> tail(static_cast<size_t>(size - tailStart));
    in.seekg(tailStart);
    if (!in.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size())))
        return std::nullopt;
    // The scan starts at the last offset where a 22-byte record fits and walks back. On a full
    // pass the post-decrement wraps end to size_t(-1), which means no record was found.
    size_t end = tail.size() - 22 + 1;
    while (end-- > 0 && Le32(&tail[end]) != 0x06054b50) {
    }
    if (end == size_t(-1))
        return std::nullopt;
    // The central directory's size and offset are read from the end record. They are checked
    // against the file size before any buffer is allocated from them.
    const uint32_t directorySize = Le32(&tail[end + 12]), directoryOffset = Le32(&tail[end + 16]);
    if (std::streamoff(directoryOffset) + directorySize > size)
        return std::nullopt;
    std::vector<unsigned char> directory(directorySize);
    in.seekg(directoryOffset);
    if (!in.read(reinterpret_cast<char*>(directory.data()), std::streamsize(directory.size())))
        return std::nullopt;
    // Each central entry has 46 fixed bytes followed by its name, extra field and comment; the
    // next entry starts after all three.
    for (size_t at = 0; at + 46 <= directory.size();) {
        const unsigned char* e = &directory[at];
        if (Le32(e) != 0x02014b50)
            return std::nullopt;
        const uint32_t flags = Le16(e + 8), method = Le16(e + 10), packed = Le32(e + 20),
                       unpacked = Le32(e + 24), nameLength = Le16(e + 28), extra = Le16(e + 30),
                       comment = Le16(e + 32), local = Le32(e + 42);
        if (at + 46 + nameLength > directory.size())
            return std::nullopt;
        if (std::string(reinterpret_cast<const char*>(e + 46), nameLength) != name) {
            at += 46 + nameLength + extra + comment;
            continue;
        }
        // Encrypted members (flag bit 0) are refused, and so is any method other than stored or
        // deflate. Either size above the limit is refused too, which caps both buffers below.
        if ((flags & 1) != 0 || (method != 0 && method != 8) || unpacked > kMaxPartBytes ||
            packed > kMaxPartBytes)
            return std::nullopt;
        unsigned char header[30];
        in.seekg(local);
        if (!in.read(reinterpret_cast<char*>(header), sizeof header) || Le32(header) != 0x04034b50)
            return std::nullopt;
        // The data starts after the local header's own name and extra lengths, which may differ
        // from the central entry's, so the local header is read first.
        in.seekg(std::streamoff(local) + 30 + Le16(header + 26) + Le16(header + 28));
        std::string data(packed, '\0');
        if (!in.read(data.data(), std::streamsize(data.size())))
            return std::nullopt;
        if (method == 0)
            return unpacked == packed ? std::optional(data) : std::nullopt;
        std::string out(unpacked, '\0');
        z_stream z{};
        // Negative window bits select raw deflate, the headerless form ZIP members use.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // One Z_FINISH call into a buffer of the declared size works only if the data ends exactly
        // there. The total check also rejects output shorter than declared.
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (result != Z_STREAM_END || z.total_out != unpacked)
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// <p:sldSz cx="..." cy="..."/> in English Metric Units (360 to 1/100 mm).
std::optional<SlideSize> PptxSize(const std::string& xml) {
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("sldSz")) {
            bool okX = false, okY = false;
            const qlonglong x = reader.attributes().value("cx").toLongLong(&okX);
            const qlonglong y = reader.attributes().value("cy").toLongLong(&okY);
            if (!okX || !okY)
                return std::nullopt;
            // Integer division truncates. Example: cx="12192000" gives 33866, since 12192000/360
            // is 33866.67.
            return SlideSize{long(x / 360), long(y / 360)};
        }
    }
    return std::nullopt;
}

// A length such as "28cm" or "10in" in 1/100 mm; -1 when unreadable.
long Hundredths(QStringView text) {
    static const struct {
        const char* unit;
        double hundredths;
    } units[] = {{"cm", 1000}, {"mm", 100}, {"in", 2540}, {"pt", 2540.0 / 72}, {"pc", 2540.0 / 6}};
    for (const auto& u : units) {
        if (text.endsWith(QLatin1String(u.unit))) {
            bool ok = false;
            // Every unit is two letters, so two characters are chopped. Example: "28cm" gives 28 ×
            // 1000 + 0.5, rounded down to 28000; "10in" gives 25400.
            const double value = text.chopped(2).toDouble(&ok);
            // Zero, negative, non-numeric and implausibly large values all give -1. OdpSize then
            // passes over that layout.
            return ok && value > 0 && value < 1e6 ? long(value * u.hundredths + 0.5) : -1;
        }
    }
    return -1;
}

// The page layout of the first master page in styles.xml: the slides' size.
std::optional<SlideSize> OdpSize(const std::string& xml) {
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), qsizetype(xml.size())));
    struct Layout {
        QString name;
        long width, height;
    };
    std::vector<Layout> layouts;
    QString current, wanted;
    // Reading stops at the first master page. Only layouts that appear before it can match its
    // layout name.
    while (!reader.atEnd() && wanted.isEmpty()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == QLatin1String("page-layout")) {
            current = a.value("style:name").toString();
        } else if (reader.name() == QLatin1String("page-layout-properties") && !current.isEmpty()) {
            layouts.push_back(
                {current, Hundredths(a.value("fo:page-width")), Hundredths(a.value("fo:page-height"))});
        } else if (reader.name() == QLatin1String("master-page")) {
            wanted = a.value("style:page-layout-name").toString();
        }
    }
    // A parse error also covers truncated XML; if it happened before any master page, there is no
    // answer.
    if (reader.hasError() || wanted.isEmpty())
        return std::nullopt;
    for (const Layout& l : layouts) {
        if (l.name == wanted && l.width > 0 && l.height > 0)
            return SlideSize{l.width, l.height};
    }
    return std::nullopt;
}

}  // namespace

std::optional<SlideSize> ReadSlideSize(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The extension is lowercased, so ".PPTX" and ".Odp" are read too; other extensions leave the
    // size empty.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    std::optional<SlideSize> size;
    if (ext == ".pptx") {
        if (const auto xml = ReadZipMember(path, "ppt/presentation.xml"))
            size = PptxSize(*xml);
    } else if (ext == ".odp") {
        if (const auto xml = ReadZipMember(path, "styles.xml"))
            size = OdpSize(*xml);
    }
    // Both readers can yield zero, for example an EMU value below 360, or a negative value. Such
    // sizes are dropped here so callers only ever see positive ones.
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

}  // namespace slidora

// The slide size read from a presentation file without an office, on ZIP files the test writes (the
// office-made fixtures are checked against the office's own answer in the office tests).
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "slide_size_file.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;

// Little-endian: the lowest byte comes first. For example, Le(0x0102, 2) gives the bytes 0x02 then
// 0x01.
std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A ZIP file of the given members, deflated or stored.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& members, bool deflated) {
    std::string file, directory;
    for (const auto& [name, data] : members) {
        std::string packed = data;
        if (deflated) {
            // Room for compressBound's worst case plus 64 bytes. The string is cut back afterwards
            // to what deflate actually wrote.
            packed.resize(compressBound(uLong(data.size())) + 64);
            z_stream z{};
            // Negative window bits ask zlib for raw deflate data with no zlib header or trailer,
            // which is what a ZIP member of method 8 holds. This uses level 9 and memory level 8.
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            // A single Z_FINISH call takes all the input and closes the stream into the room
            // reserved above.
            deflate(&z, Z_FINISH);
            packed.resize(z.total_out);
            deflateEnd(&z);
        }
        // The CRC-32 is taken over the uncompressed data, so it is the same whether the member is
        // stored or deflated.
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // These are the fields shared by the local header and the central directory entry. In
        // order: version needed 2.0, no flags, the method (8 deflated, 0 stored), a zero time and
        // date, the CRC, the packed and full sizes, the name length and an empty extra field.
        const std::string common = Le(20, 2) + Le(0, 2) + Le(deflated ? 8 : 0, 2) + Le(0, 4) + Le(crc, 4) +
                                   Le(uint32_t(packed.size()), 4) + Le(uint32_t(data.size()), 4) +
                                   Le(uint32_t(name.size()), 2) + Le(0, 2);
        // The directory entry adds its signature and a version-made-by field. Then come zero
        // comment length, disk, internal and external attributes, and the local header's offset,
        // which is the file's length before this member is appended.
        directory += Le(0x02014b50, 4) + Le(20, 2) + common + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4) +
                     Le(uint32_t(file.size()), 4) + name;
        file += Le(0x04034b50, 4) + common + name + packed;
    }
    // The directory begins right after the last member's data.
    const uint32_t offset = uint32_t(file.size());
    // This is the end record: its signature, two zero disk numbers, the entry count on this disk
    // and in all, the directory's size and its offset, and an empty comment.
    return file + directory + Le(0x06054b50, 4) + Le(0, 4) + Le(uint32_t(members.size()), 2) +
           Le(uint32_t(members.size()), 2) + Le(uint32_t(directory.size()), 4) + Le(offset, 4) + Le(0, 2);
}

// The notes size follows the slide size here, and the cases expect the sldSz values, not the notes
// values.
std::string PresentationXml(const std::string& cx, const std::string& cy) {
    return "<?xml version=\"1.0\"?><p:presentation "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:sldIdLst/>"
           "<p:sldSz cx=\"" +
           cx + "\" cy=\"" + cy +
           "\" type=\"screen4x3\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
}

// Notes (portrait) come first, as the office writes them; the master page names the slides' layout.
std::string StylesXml(const std::string& width, const std::string& height) {
    return "<?xml version=\"1.0\"?><office:document-styles "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"><office:automatic-"
           "styles>"
           "<style:page-layout style:name=\"PM0\"><style:page-layout-properties fo:page-width=\"21cm\" "
           "fo:page-height=\"29.7cm\"/></style:page-layout><style:page-layout style:name=\"PM1\">"
           "<style:page-layout-properties fo:page-width=\"" +
           width + "\" fo:page-height=\"" + height +
           "\"/></style:page-layout></office:automatic-styles><office:master-styles>"
           "<style:handout-master style:page-layout-name=\"PM0\"/><style:master-page style:name=\"Default\" "
           "style:page-layout-name=\"PM1\"/></office:master-styles></office:document-styles>";
}

class SlideSizeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps concurrent runs of this program out of each other's folders.
        // TearDown removes the folder with everything written into it.
        folder_ = fs::temp_directory_path() / ("slidora-slide-size-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path folder_;
};

TEST_F(SlideSizeFile, ReadsTheDeclaredSizeInEveryZipFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        long width, height;
    };
    // Sizes are in hundredths of a millimetre. 9144000 EMU / 360 = 25400, and 12192000 / 360 =
    // 33866.67, which is expected as 33866. 25.4 cm gives 25400, and 5.625 in = 142.875 mm, which
    // is expected as 14288.
    const Case cases[] = {
        {"four-three.pptx", Zip({{"ppt/presentation.xml", PresentationXml("9144000", "6858000")}}, true),
         25400, 19050},
        {"stored.PPTX",
         Zip({{"[Content_Types].xml", "<Types/>"},
              {"ppt/presentation.xml", PresentationXml("12192000", "6858000")}},
             false),
         33866, 19050},
        {"four-three.odp",
         Zip({{"mimetype", "application/vnd.oasis.opendocument.presentation"},
              {"styles.xml", StylesXml("25.4cm", "19.05cm")}},
             true),
         25400, 19050},
        {"inches.odp", Zip({{"styles.xml", StylesXml("10in", "5.625in")}}, true), 25400, 14288},
    };
    // The name's extension differs from case to case, and with it the format read, as the .ppt
    // case of the next test shows with the same bytes.
    for (const auto& c : cases) {
        const auto size = ReadSlideSize(write(c.name, c.bytes));
        ASSERT_TRUE(size.has_value()) << c.name;
        EXPECT_EQ(size->width, c.width) << c.name;
        EXPECT_EQ(size->height, c.height) << c.name;
    }
}

TEST_F(SlideSizeFile, AnythingUnreadableGivesNoSize) {
    const std::string good = Zip({{"ppt/presentation.xml", PresentationXml("9144000", "6858000")}}, true);
    // Every case must return an empty optional and not throw, since nothing here catches an
    // exception. The cut file loses its central directory and end record, which sit at the back.
    const std::pair<const char*, std::string> cases[] = {
        {"old-format.ppt", good},  // only the ZIP formats are read
        {"text.pptx", "not a zip file at all, just some text that is long enough"},
        {"empty.pptx", ""},
        {"cut.pptx", good.substr(0, good.size() / 2)},
        {"no-member.pptx", Zip({{"ppt/other.xml", PresentationXml("9144000", "6858000")}}, true)},
        {"no-size.pptx", Zip({{"ppt/presentation.xml", "<p:presentation/>"}}, true)},
        {"bad-number.pptx", Zip({{"ppt/presentation.xml", PresentationXml("wide", "6858000")}}, true)},
        {"zero.pptx", Zip({{"ppt/presentation.xml", PresentationXml("0", "6858000")}}, true)},
        {"bad-xml.pptx", Zip({{"ppt/presentation.xml", "<p:presentation><p:sldSz cx=\"9144000\""}}, true)},
        {"no-master.odp", Zip({{"styles.xml", "<office:document-styles/>"}}, true)},
        {"bad-unit.odp", Zip({{"styles.xml", StylesXml("25.4 furlongs", "19.05cm")}}, true)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(ReadSlideSize(write(name, bytes)).has_value()) << name;
    // A path with no file behind it gives no size either.
    EXPECT_FALSE(ReadSlideSize((folder_ / "missing.pptx").string()).has_value());
}

}  // namespace
}  // namespace slidora

// The engine and batch image writing against the real tools: genisoimage, libburn, lsdvd, isoinfo.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "burn_engine.h"
#include "burn_messages.h"
#include "dvd_fixture.h"
#include "image_file_device.h"
#include "image_verify.h"
#include "iso9660_reader.h"
#include "open_burner.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The five files of the fixture's VIDEO_TS, in the order isoinfo lists them. The verify test
// relies on the VOB being index 4.
const std::vector<std::string> kTreeFiles = {"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP", "VTS_01_0.IFO",
                                             "VTS_01_1.VOB"};

// Collects events until the write ends.
struct EventLog : BurnEventHandler {
    std::vector<int> statuses;
    std::vector<std::string> errors;
    // Both stay at -1 until a verify reports its totals.
    long matched = -1, checked = -1;
    std::function<void(int)> onStatus;
    // True once the latest status is completed, cancelled or error. An empty log has not ended.
    bool ended() const {
        return !statuses.empty() && (statuses.back() == kStatusCompleted ||
                                     statuses.back() == kStatusCancelled || statuses.back() == kStatusError);
    }
    // Records every status in order and passes it on to onStatus when a hook is set.
    void OnWriteStatus(int s, int) override {
        statuses.push_back(s);
        if (onStatus)
            onStatus(s);
    }
    void OnTrackFileStatus(int, long, const std::string&) override {}
    void OnTrackFileWarning(const FileError&) override {}
    void OnWriteError(const WriteError& e) override { errors.push_back(WriteErrorMessage(e)); }
    void OnFileVerifyStart(long) override {}
    void OnFileVerify(int, const DataItem&, long, long) override {}
    void OnFileVerifyComplete(long m, long n) override {
        matched = m;
        checked = n;
    }
    void OnItemAdded(const DataItem&) override {}
    void OnItemReplaceFile(const DataItem&) override {}
    void OnLayoutReset() override {}
};

// Polls at most 600 rounds with a 100 ms wait each, so a write that hangs fails the test instead
// of blocking it.
void RunToEnd(DiscImage& image, EventLog& log) {
    for (int i = 0; i < 600 && !log.ended(); ++i) {
        image.WaitForEvents(100);
        image.PollEvents(log);
    }
    ASSERT_TRUE(log.ended());
}

class BurnEngineTest : public ::testing::Test {
  protected:
    // Built once for the whole suite, inside a folder whose name has a space, quotes, an ampersand
    // and a leading dash.
    static void SetUpTestSuite() {
        base_ = new TempDir("slidora-burn");
        // An awkward folder name: a space, quotes, an ampersand and a leading dash in a path component.
        fs::create_directories(base_->path() + "/-job 'a&b\"");
        dvd_ = test::MakeDvdTree(base_->path() + "/-job 'a&b\"", "dvd");
        std::ofstream(dvd_ + "/stray.txt") << "not part of the disc\n";  // left out of the image
    }
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
    }

    // Clears the root first, so calling this again on the same image does not add files twice.
    // Only AUDIO_TS and VIDEO_TS are added, which leaves stray.txt out.
    static void AddTree(DiscImage& image) {
        image.RootFolder().ClearItems();
        for (const char* name : {"AUDIO_TS", "VIDEO_TS"})
            image.RootFolder().AddFiles(dvd_ + "/" + name + "/*.*", std::string("/") + name);
    }

    static TempDir* base_;
    static std::string dvd_;
};

TempDir* BurnEngineTest::base_ = nullptr;
std::string BurnEngineTest::dvd_;

TEST_F(BurnEngineTest, BatchImageIsReadByPeersAndMatchesTheFolder) {
    TempDir out("slidora-iso");
    std::string iso = out.path() + "/talk.iso";
    std::string error;
    std::vector<std::string> lines;
    ASSERT_TRUE(WriteDvdImage(dvd_, iso, error, [&](const std::string& l) { lines.push_back(l); })) << error;

    // The verify summary must count all five tree files, and the last line must report completion.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto-Verify...Complete (5 of 5 MATCHED)"), lines.end());
    EXPECT_EQ(lines.back(), "Write Completed!");
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"talk.iso"});  // no temporary left

    EXPECT_EQ(test::LsdvdTitles(iso), test::LsdvdTitles(dvd_));
    std::string info = test::IsoInfo(iso);
    EXPECT_NE(info.find("CD-ROM is in ISO 9660 format"), std::string::npos) << info;
    EXPECT_NE(info.find("Volume id: New Disc"), std::string::npos) << info;

    std::ifstream file(iso, std::ios::binary);
    // The stream state is cleared before each seek, so one failed read past the end does not make
    // every later read fail.
    BlockReader read = [&](uint64_t offset, char* buf, size_t len) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(file.read(buf, static_cast<std::streamsize>(len)));
    };
    EXPECT_TRUE(HasUdfRecognition(read));

    // Exactly the tree's files, each identical to its source as isoinfo extracts it.
    std::string listing = test::RunOrThrow({"isoinfo", "-f", "-i", iso});
    std::string expected = "/AUDIO_TS\n/VIDEO_TS\n";
    for (const auto& f : kTreeFiles)
        expected += "/VIDEO_TS/" + f + ";1\n";
    EXPECT_EQ(listing, expected);
    for (const auto& f : kTreeFiles) {
        std::string copy = test::RunOrThrow({"isoinfo", "-i", iso, "-x", "/VIDEO_TS/" + f + ";1"});
        EXPECT_TRUE(copy == test::ReadFile(dvd_ + "/VIDEO_TS/" + f)) << f;
    }

    // Where libburn cannot start, the same image is written and checked without it.
    test::WithoutDiscLibrary noLibburn;
    lines.clear();
    ASSERT_TRUE(WriteDvdImage(dvd_, out.path() + "/plain.iso", error, [&](const std::string& l) {
        lines.push_back(l);
    })) << error;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Auto-Verify...Complete (5 of 5 MATCHED)"), lines.end());
    // The same layout (the volume's time stamps differ).
    EXPECT_EQ(fs::file_size(out.path() + "/plain.iso"), fs::file_size(iso));
    EXPECT_EQ(test::LsdvdTitles(out.path() + "/plain.iso"), test::LsdvdTitles(dvd_));
}

TEST_F(BurnEngineTest, ImageWrittenIntoTheDvdFolderStaysOutOfTheImage) {
    // The image is written into the DVD folder itself and into VIDEO_TS. In both cases, neither it
    // nor any PART name may appear in the listing.
    for (const std::string& folder : {dvd_, dvd_ + "/VIDEO_TS"}) {
        SCOPED_TRACE(folder);
        std::string iso = folder + "/self.iso";
        std::string error;
        ASSERT_TRUE(WriteDvdImage(dvd_, iso, error, nullptr)) << error;
        std::string listing = test::RunOrThrow({"isoinfo", "-f", "-i", iso});
        fs::remove(iso);
        EXPECT_EQ(listing.find("SELF"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("PART"), std::string::npos) << listing;
    }
}

TEST_F(BurnEngineTest, BatchFailuresSaySoAndLeaveNothing) {
    TempDir out("slidora-iso");
    // A folder sitting where the image file should go.
    fs::create_directory(out.path() + "/folder.iso");
    struct Case {
        // One case each: the image's parent folder is missing, the target is a folder, and the
        // source has no VIDEO_TS. The folder must afterwards still hold only folder.iso.
        std::string dvd, iso, expect;
    } cases[] = {
        {dvd_, out.path() + "/missing/talk.iso", "Please Insert Writable Media before continuing!"},
        {dvd_, out.path() + "/folder.iso", "Not a regular file"},
        {out.path(), out.path() + "/talk.iso", "holds no VIDEO_TS folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iso);
        std::string error;
        EXPECT_FALSE(WriteDvdImage(c.dvd, c.iso, error, nullptr));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"folder.iso"});
    }
}

TEST_F(BurnEngineTest, CancelledWriteKeepsTheFileThatWasThere) {
    TempDir out("slidora-iso");
    std::string iso = out.path() + "/talk.iso";
    std::ofstream(iso) << "the image from last week";
    // Without drive scanning, device 0 is the image-file writer, which the static_cast relies on.
    BurnEngine engine(BurnEngineOptions{.scanDrives = false});
    ASSERT_TRUE(engine.InitializeDevices(0));
    auto& device = static_cast<ImageFileDevice&>(engine.DeviceAt(0));
    device.SetTargetFile(iso);
    AddTree(engine.DataImage());

    EventLog log;
    ASSERT_TRUE(engine.DataImage().StartWrite(device));
    // A second start while the first write runs is refused.
    EXPECT_FALSE(engine.DataImage().StartWrite(device));  // one write at a time
    engine.DataImage().AbortWrite();
    RunToEnd(engine.DataImage(), log);

    EXPECT_EQ(log.statuses.front(), kStatusPreparing);
    EXPECT_EQ(log.statuses.back(), kStatusCancelled);
    // The cancelled write must leave the earlier file exactly as it was, with no temporary beside
    // it.
    EXPECT_EQ(test::ReadFile(iso), "the image from last week");
    EXPECT_EQ(test::FolderNames(out.path()), std::vector<std::string>{"talk.iso"});

    // The engine is idle again: the next write goes through and replaces the file whole.
    EventLog again;
    // Auto-verify is switched on for the second write, so matched ends at 5.
    engine.DataImage().SetAutoVerify(true);
    ASSERT_TRUE(engine.DataImage().StartWrite(device));
    RunToEnd(engine.DataImage(), again);
    EXPECT_EQ(again.statuses.back(), kStatusCompleted) << (again.errors.empty() ? "" : again.errors.front());
    EXPECT_EQ(again.matched, 5);
    EXPECT_TRUE(engine.DataImage().VerifyEnabled());
    EXPECT_EQ(test::LsdvdTitles(iso), test::LsdvdTitles(dvd_));
}

TEST_F(BurnEngineTest, WriteOptionsReachTheImage) {
    TempDir out("slidora-iso");
    BurnEngine engine(BurnEngineOptions{.scanDrives = false});
    ASSERT_TRUE(engine.InitializeDevices(0));
    auto& device = static_cast<ImageFileDevice&>(engine.DeviceAt(0));
    AddTree(engine.DataImage());
    struct Case {
        const char* name;
        bool cache, test, discAtOnce;
        bool written;
    } cases[] = {
        {"cached.iso", true, false, false, true},
        {"dao.iso", false, false, true, true},
        {"test.iso", false, true, false, false},  // a test write leaves no image
    };
    // The image is shared across cases, so each case sets all three options again. The test write
    // must complete without leaving a file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string iso = out.path() + "/" + c.name;
        device.SetTargetFile(iso);
        DiscImage& image = engine.DataImage();
        image.SetCacheImage(c.cache);
        image.SetTestWrite(c.test);
        image.SetWriteMode(c.discAtOnce ? kWriteModeDiscAtOnce : kWriteModeTrackAtOnce);
        EventLog log;
        ASSERT_TRUE(image.StartWrite(device));
        RunToEnd(image, log);
        EXPECT_EQ(log.statuses.back(), kStatusCompleted) << (log.errors.empty() ? "" : log.errors.front());
        EXPECT_EQ(fs::exists(iso), c.written);
        if (c.written) {
            EXPECT_EQ(test::LsdvdTitles(iso), test::LsdvdTitles(dvd_));
        }
    }
    EXPECT_EQ(test::FolderNames(out.path()), (std::vector<std::string>{"cached.iso", "dao.iso"}));
}

TEST_F(BurnEngineTest, VolumeIdGoesToTheToolAsItStands) {
    TempDir out("slidora-iso");
    BurnEngine engine(BurnEngineOptions{.scanDrives = false});
    ASSERT_TRUE(engine.InitializeDevices(0));
    auto& device = static_cast<ImageFileDevice&>(engine.DeviceAt(0));
    AddTree(engine.DataImage());
    std::string iso = out.path() + "/v.iso";
    device.SetTargetFile(iso);
    // Shell metacharacters throughout. The id must come out verbatim in isoinfo's output, and no
    // file named pwned may appear in the working folder.
    const std::string id = "$(touch pwned);`id`|&'\"";
    engine.DataImage().GetVolumeDescriptor().SetVolumeId(id);
    EventLog log;
    ASSERT_TRUE(engine.DataImage().StartWrite(device));
    RunToEnd(engine.DataImage(), log);
    ASSERT_EQ(log.statuses.back(), kStatusCompleted);
    EXPECT_NE(test::IsoInfo(iso).find("Volume id: " + id + "\n"), std::string::npos) << test::IsoInfo(iso);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(VolumeDescriptorTest, LongIdsAreCutToThirtyTwoBytesOnACharacterBoundary) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"New Disc", "New Disc"},
        {std::string(40, 'A'), std::string(32, 'A')},
        {std::string(31, 'A') + "\xc3\xa9", std::string(31, 'A')},  // é would straddle the limit
        {std::string(30, 'A') + "\xc3\xa9" + "B", std::string(30, 'A') + "\xc3\xa9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        VolumeDescriptor v;
        v.SetVolumeId(c.in);
        EXPECT_EQ(v.VolumeId(), c.out) << c.in;
    }
}

TEST_F(BurnEngineTest, MediaCheckNamesBothSizes) {
    TempDir out("slidora-iso");
    BurnEngine engine(BurnEngineOptions{.scanDrives = false});
    ASSERT_TRUE(engine.InitializeDevices(0));
    auto& device = static_cast<ImageFileDevice&>(engine.DeviceAt(0));
    DiscImage& image = engine.DataImage();
    AddTree(image);
    // The size required, in whole megabytes: ImageSize / 1024 / 1024, rounded down by integer
    // division.
    std::string required = GeneralNumber(image.ImageSize() / 1024 / 1024);
    struct Case {
        std::string target;
        int64_t freeBytes;
        std::string message;
    } cases[] = {
        {out.path() + "/a.iso", 1 << 20,
         "Free Space on the loaded disc is 1 MB!This data image requires " + required + " MB of Free Space!"},
        {out.path() + "/a.iso", 1280 * 1024,
         "Free Space on the loaded disc is 1.25 MB!This data image requires " + required +
             " MB of Free Space!"},
        {out.path() + "/a.iso", 1LL << 30, ""},
        {out.path() + "/none/a.iso", 1LL << 30, "Please Insert Writable Media before continuing!"},
        {"", 1LL << 30, "Please Insert Writable Media before continuing!"},
    };
    for (const auto& c : cases) {
        device.SetTargetFile(c.target);
        // The probe stands in for the real free-space query and returns the case's figure for any
        // path.
        device.SetFreeSpaceProbe([&](const std::string&) { return c.freeBytes; });
        EXPECT_EQ(MediaCheck(device, image), c.message) << c.target << " " << c.freeBytes;
    }
}

TEST(BurnEngineProbe, DriveNodesThatCannotBeOpenedAreNamedWithTheReason) {
    TempDir nodes("slidora-nodes");
    // sr0 is a link to nothing and sr1 is a folder. Each is reported as its path, ": " and the
    // system's error text.
    fs::create_symlink(nodes.path() + "/gone", nodes.path() + "/sr0");
    fs::create_directory(nodes.path() + "/sr1");
    BurnEngine engine(BurnEngineOptions{.driveNodes = {nodes.path() + "/sr*"}});
    ASSERT_TRUE(engine.InitializeDevices(0));
    const auto& problems = engine.ScanProblems();
    auto has = [&](const std::string& text) {
        return std::find(problems.begin(), problems.end(), text) != problems.end();
    };
    EXPECT_TRUE(has(nodes.path() + "/sr0: No such file or directory"));
    EXPECT_TRUE(has(nodes.path() + "/sr1: Is a directory"));
    // The image writer is always there, after whatever drives the machine has.
    ASSERT_GE(engine.DeviceCount(), 1);
    EXPECT_EQ(engine.DeviceAt(engine.DeviceCount() - 1).DeviceName(), "ISO image file");
}

// Damaged images must be refused with an error, never read out of bounds or walked for ever.
TEST_F(BurnEngineTest, IsoReaderRefusesDamagedImages) {
    TempDir out("slidora-iso");
    std::string iso = out.path() + "/r.iso";
    std::string error;
    ASSERT_TRUE(WriteDvdImage(dvd_, iso, error, nullptr)) << error;
    const std::string good = test::ReadFile(iso);
    auto readerOf = [](const std::string& bytes) -> BlockReader {
        return [&bytes](uint64_t offset, char* buf, size_t len) {
            // Written as len > size - offset instead of offset + len > size, so a huge length
            // cannot wrap around and pass.
            if (offset > bytes.size() || len > bytes.size() - offset)
                return false;
            std::memcpy(buf, bytes.data() + offset, len);
            return true;
        };
    };
    auto files = ListIsoFiles(readerOf(good));
    ASSERT_EQ(files.size(), kTreeFiles.size());
    for (const auto& f : files)
        EXPECT_EQ(f.size, fs::file_size(dvd_ + f.path)) << f.path;

    auto le32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // In ISO 9660 the primary volume descriptor sits at sector 16 of 2048-byte sectors, with the
    // root directory record at byte 156 of it.
    const size_t pvd = 16 * 2048, rootRecord = pvd + 156;
    // The low two bytes of the root's little-endian extent location.
    uint32_t rootLba = static_cast<unsigned char>(good[rootRecord + 2]) |
                       static_cast<unsigned char>(good[rootRecord + 3]) << 8;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"no descriptor", [&](std::string& s) { s.replace(pvd + 1, 5, "XXXXX"); }},
        {"truncated", [&](std::string& s) { s.resize(17 * 2048); }},
        {"root beyond the end", [&](std::string& s) { le32(s, rootRecord + 2, 0x7fffffff); }},
        {"huge root", [&](std::string& s) { le32(s, rootRecord + 10, 0xfffffff0); }},
        {"record too short", [&](std::string& s) { s[rootLba * 2048 + 68] = 20; }},
        {"folder inside itself",
         [&](std::string& s) {
             // The root's first entry after "." and "..": point it back at the root as a folder.
             size_t at = rootLba * 2048;
             // Steps over "." and then ".." by their own length bytes.
             at += static_cast<unsigned char>(s[at]);
             at += static_cast<unsigned char>(s[at]);
             le32(s, at + 2, rootLba);
             // Byte 25 is the record's flags, and 2 marks a directory. The reader must notice the
             // loop instead of descending without end.
             s[at + 25] = 2;
         }},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        c.damage(bad);
        EXPECT_THROW(ListIsoFiles(readerOf(bad)), std::runtime_error) << c.what;
    }
}

// Auto-verify on real image bytes, with one fault at a time: each must be named with its own status.
TEST_F(BurnEngineTest, VerifyNamesEachKindOfFault) {
    TempDir out("slidora-iso");
    std::string iso = out.path() + "/v.iso";
    std::string error;
    ASSERT_TRUE(WriteDvdImage(dvd_, iso, error, nullptr)) << error;
    const std::string good = test::ReadFile(iso);
    auto readerOf = [](const std::string& bytes, uint64_t unreadableFrom) -> BlockReader {
        return [&bytes, unreadableFrom](uint64_t offset, char* buf, size_t len) {
            // One bad sector at unreadableFrom: a read touching it fails.
            bool bad = unreadableFrom != UINT64_MAX && offset < unreadableFrom + 2048 &&
                       offset + len > unreadableFrom;
            if (bad || offset > bytes.size() || len > bytes.size() - offset)
                return false;
            std::memcpy(buf, bytes.data() + offset, len);
            return true;
        };
    };
    std::vector<IsoFile> layout = ListIsoFiles(readerOf(good, UINT64_MAX));
    auto vob =
        std::find_if(layout.begin(), layout.end(), [](const IsoFile& f) { return f.path.ends_with(".VOB"); });
    ASSERT_NE(vob, layout.end());
    // The VOB's first extent is used as a byte offset into the image string.
    const uint64_t vobAt = vob->extents.front().first;
    std::vector<DataItem> files;
    for (const auto& f : kTreeFiles)
        files.push_back({true, "/VIDEO_TS/" + f, dvd_ + "/VIDEO_TS/" + f});
    const size_t vobIndex = 4;  // VTS_01_1.VOB in kTreeFiles

    struct Case {
        const char* what;
        std::function<void(std::string&, std::vector<DataItem>&, uint64_t&)> damage;
        int status;  // of the VOB; every other file matches
    } cases[] = {
        {"intact", [](std::string&, std::vector<DataItem>&, uint64_t&) {}, kVerifyMatched},
        {"a flipped byte", [&](std::string& s, std::vector<DataItem>&, uint64_t&) { s[vobAt + 5000] ^= 1; },
         kVerifyContentMismatch},
        {"an unreadable sector",
         [&](std::string&, std::vector<DataItem>&, uint64_t& from) { from = vobAt + 4096; },
         kVerifyDiscUnreadable},
        {"a file missing from the disc",
         [&](std::string&, std::vector<DataItem>& f, uint64_t&) {
             // A disc path that is not in the image is reported with the same status as an
             // unreadable sector.
             f[vobIndex].discPath = "/VIDEO_TS/VTS_09_1.VOB";
         },
         kVerifyDiscUnreadable},
        {"a source gone",
         [&](std::string&, std::vector<DataItem>& f, uint64_t&) { f[vobIndex].sourcePath += ".gone"; },
         kVerifySourceUnreadable},
        {"a source of another size",
         [&](std::string&, std::vector<DataItem>& f, uint64_t&) { f[vobIndex].sourcePath = f[0].sourcePath; },
         kVerifySizeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        std::vector<DataItem> items = files;
        uint64_t unreadableFrom = UINT64_MAX;
        c.damage(bytes, items, unreadableFrom);
        std::vector<int> statuses;
        std::vector<long> indices;
        // Each file is reported once, numbered from 1 out of 5. The return value counts the
        // matches, so one fault leaves 4.
        long matched = VerifyImageFiles(
            items, readerOf(bytes, unreadableFrom),
            [&](int status, const DataItem&, long index, long count) {
                statuses.push_back(status);
                indices.push_back(index);
                EXPECT_EQ(count, 5);
            },
            [] { return false; });
        std::vector<int> expected(5, kVerifyMatched);
        expected[vobIndex] = c.status;
        EXPECT_EQ(statuses, expected);
        EXPECT_EQ(indices, (std::vector<long>{1, 2, 3, 4, 5}));
        EXPECT_EQ(matched, c.status == kVerifyMatched ? 5 : 4);
    }
    // Asked to stop, it stops.
    EXPECT_EQ(
        VerifyImageFiles(
            files, readerOf(good, UINT64_MAX), [](int, const DataItem&, long, long) {}, [] { return true; }),
        -1);
}

}  // namespace
}  // namespace slidora

/*
 * Tests for the work-folder preparation, deletion helpers, free-room and writability checks, and
 * the data and program folder lookups. Each work-tree test builds a throwaway data folder under a
 * TempDir, fills it with files, folders and symbolic links, runs PrepareWorkFolders, and then
 * compares the listed trees. The room checks get their free-byte counts from lambdas, so every
 * refusal text can be matched exactly against the figures the test computes.
 */
#include "work_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app_paths.h"
#include "app_test_support.h"
#include "room_check.h"
#include "scoped_env.h"

namespace slidora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::TreeOf;
using test::WriteFile;
namespace fs = std::filesystem;

// The tree a freshly prepared work root must list as TreeOf gives it: the five sub-folders, each
// ending in '/', each empty, in sorted order.
const std::vector<std::string> kEmptyTree = {"avi/", "dvd/", "mpg/", "temp/", "temppic/"};

// Restores the current directory, which the rebuild must never change.
class CurrentDirectory {
  public:
    // Saves the directory at construction so the destructor can return to it at the end of the
    // enclosing scope.
    CurrentDirectory() : saved_(fs::current_path()) {}
    // Runs before the TempDir declared earlier in the test is destroyed, so the process has left
    // the temporary folder before that folder is removed.
    ~CurrentDirectory() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

// Our own leftovers, foreign and hidden folders, and links into an outside folder are all placed
// in the work root; the rebuild must clear the root to the bare tree and must remove links without
// touching what they point at.
TEST(WorkFolders, RebuildLeavesFiveEmptyFoldersAndNeverFollowsLinks) {
    TempDir temp;
    const std::string appData = temp.str("data");
    const std::string root = appData + "/quillmark/slidora";
    // WriteFile makes any missing parent folders, as the writes into folders that do not yet exist
    // here rely on.
    WriteFile(root + "/avi/1.avi", "segment");
    WriteFile(root + "/dvd/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    WriteFile(root + "/m0.mpg", "menu");
    WriteFile(root + "/notes/deep/deeper/foreign.txt", "not ours");
    WriteFile(root + "/.hidden/inside", "hidden");
    WriteFile(temp.str("outside/keep.txt"), "precious");
    WriteFile(temp.str("outside/sub/keep2.txt"), "precious too");
    fs::create_directories(root + "/temp");
    // A folder link nested inside a sub-folder: removing temp's contents must unlink it rather
    // than descend into outside.
    fs::create_directory_symlink(temp.str("outside"), root + "/temp/link-to-folder");
    fs::create_directory_symlink(temp.str("outside"), root + "/link-in-root");
    fs::create_symlink(temp.str("outside/keep.txt"), root + "/link-to-file");
    // A dangling link: it must still be removed even though its target does not exist.
    fs::create_symlink(temp.str("nowhere"), root + "/dangling");
    // The work root itself may hold a link where a sub-folder belongs.
    fs::remove_all(root + "/mpg");
    fs::create_directory_symlink(temp.str("outside/sub"), root + "/mpg");

    // Declared before the directory change so the destructor puts the original directory back
    // whatever the expectations find.
    CurrentDirectory keep;
    // Working from inside outside means a relative path used by mistake would land on the files
    // that must survive.
    fs::current_path(temp.str("outside"));
    const WorkTree tree = PrepareWorkFolders(appData);

    EXPECT_EQ(fs::current_path(), fs::path(temp.str("outside")));
    EXPECT_EQ(tree.root, root);
    EXPECT_EQ(TreeOf(root), kEmptyTree);
    // All of outside survives, including the sub-folder the mpg link pointed at, so no link was
    // followed.
    EXPECT_EQ(TreeOf(temp.str("outside")), (std::vector<std::string>{"keep.txt", "sub/", "sub/keep2.txt"}));
    EXPECT_EQ(ReadFile(temp.str("outside/keep.txt")), "precious");
    // Nothing else appears under the data folder, and mpg is now a real folder rather than the
    // link.
    EXPECT_EQ(TreeOf(appData),
              (std::vector<std::string>{"quillmark/", "quillmark/slidora/", "quillmark/slidora/avi/",
                                        "quillmark/slidora/dvd/", "quillmark/slidora/mpg/",
                                        "quillmark/slidora/temp/", "quillmark/slidora/temppic/"}));
}

// The work root itself is a link: the test expects a real folder in its place, while the folder it
// pointed at keeps its file.
TEST(WorkFolders, WorkRootThatIsALinkIsReplacedAndItsTargetKept) {
    TempDir temp;
    const std::string appData = temp.str("data");
    WriteFile(temp.str("elsewhere/mine.txt"), "mine");
    fs::create_directories(appData + "/quillmark");
    fs::create_directory_symlink(temp.str("elsewhere"), appData + "/quillmark/slidora");
    PrepareWorkFolders(appData);
    EXPECT_FALSE(fs::is_symlink(appData + "/quillmark/slidora"));
    EXPECT_EQ(TreeOf(appData + "/quillmark/slidora"), kEmptyTree);
    EXPECT_EQ(TreeOf(temp.str("elsewhere")), std::vector<std::string>{"mine.txt"});
}

// Neither the data folder nor its parents exist; preparation is expected to make the whole chain.
TEST(WorkFolders, FreshAccountWithoutDataFolderGetsOne) {
    TempDir temp;
    const std::string appData = temp.str("home/.local/share");
    PrepareWorkFolders(appData);
    EXPECT_EQ(TreeOf(appData + "/quillmark/slidora"), kEmptyTree);
}

// A plain file stands where a folder of the chain must go; the error names the folder that could
// not be made, and the first expected text ends in '/' while the second does not.
TEST(WorkFolders, FolderThatCannotBeMadeNamesItself) {
    struct Case {
        const char* blocker;  // a plain file where a folder must go
        const char* message;  // after the data folder
    } cases[] = {
        {"quillmark", "/quillmark/"},
        {"quillmark/slidora", "/quillmark/slidora"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        const std::string appData = temp.str("data");
        // For the second case WriteFile also makes data/quillmark, so only the last folder is
        // blocked.
        WriteFile(appData + "/" + c.blocker, "file");
        try {
            PrepareWorkFolders(appData);
            // Reached only when PrepareWorkFolders returned without throwing.
            ADD_FAILURE() << "no error for " << c.blocker;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "Cannot create " + appData + c.message);
        }
    }
}

// Both helpers return false for an empty or absent path, accept a trailing '/', and treat a link
// as the link itself.
TEST(WorkFolders, DeleteAndEmptyReportWhatTheyCouldNotDo) {
    TempDir temp;
    EXPECT_FALSE(DeleteFolderTree(""));
    EXPECT_FALSE(EmptyFolder(temp.str("absent")));
    EXPECT_FALSE(DeleteFolderTree(temp.str("absent")));
    WriteFile(temp.str("full/a/b.txt"), "x");
    // Emptying removes everything inside, including nested folders, but keeps the folder itself,
    // as the next two checks show.
    EXPECT_TRUE(EmptyFolder(temp.str("full") + "/"));
    EXPECT_TRUE(fs::is_directory(temp.str("full")));
    EXPECT_TRUE(fs::is_empty(temp.str("full")));
    EXPECT_TRUE(DeleteFolderTree(temp.str("full")));
    EXPECT_FALSE(fs::exists(temp.str("full")));
    // A link handed in is removed as a link, whatever it points at.
    WriteFile(temp.str("target/t.txt"), "x");
    fs::create_directory_symlink(temp.str("target"), temp.str("alias"));
    // EmptyFolder refuses a link to a folder instead of emptying the folder it points at.
    EXPECT_FALSE(EmptyFolder(temp.str("alias")));
    EXPECT_TRUE(DeleteFolderTree(temp.str("alias") + "/"));
    // symlink_status looks at the link itself; a plain exists() would follow the link to the
    // still-present target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.str("alias"))));
    EXPECT_TRUE(fs::exists(temp.str("target/t.txt")));
}

// The room check compares free bytes with the estimate for the plan's segment lengths. The
// estimate grows with length and is never below about 6 MB even for an empty plan.
TEST(WorkFolders, RoomIsCheckedAgainstThePlansLengthWithTheFigures) {
    TempDir temp;
    const std::vector<int> tenMinutes(10, 60000);
    const std::uint64_t needed = EstimateWorkBytes(tenMinutes);
    EXPECT_GT(needed, EstimateWorkBytes({60000}));
    EXPECT_GT(EstimateWorkBytes({}), 6'000'000u);  // menus and pictures alone
    struct Case {
        const char* name;
        std::uint64_t free;
        std::string said;
    } cases[] = {
        {"room to spare", needed * 2, ""},
        {"just enough", needed, ""},
        {"one byte short", needed - 1,
         "Not enough room in " + temp.str() + ": the job needs about " +
             std::to_string((needed + 999999) / 1000000) + " MB, " + std::to_string((needed - 1) / 1000000) +
             " MB are free."},
        {"full", 0, "Not enough room in " + temp.str() + ": the job needs about "},
    };
    for (const auto& c : cases) {
        const std::string refusal =
            WorkFolderRefusal(temp.str(), tenMinutes, [&](const std::string&) { return c.free; });
        if (c.said.empty())
            EXPECT_EQ(refusal, "") << c.name;
        else
            EXPECT_EQ(refusal.rfind(c.said, 0), 0u) << c.name << ": " << refusal;
    }
    // A folder that cannot be written is refused with the system's reason before room is
    // considered, even though zero bytes are reported free.
    EXPECT_EQ(WorkFolderRefusal(temp.str("missing"), tenMinutes, [](const std::string&) { return 0; }),
              "The work folder " + temp.str("missing") + " cannot be written: No such file or directory.");
}

// The disc image needs its folder writable before anything runs, and its room once the plan is known:
// beside the work tree's room where both share one file system.
TEST(WorkFolders, DiscImageFolderAndRoomAreCheckedWithTheFigures) {
    TempDir temp;
    fs::create_directories(temp.str("work"));
    test::WriteFile(temp.str("file"), "x");
    // The image path's folder is checked, not the image file, which need not exist yet.
    EXPECT_EQ(ImageFolderRefusal(temp.str("out.iso")), "");
    EXPECT_EQ(ImageFolderRefusal(temp.str("missing/out.iso")),
              "The folder " + temp.str("missing") +
                  " of the disc image cannot be written: No such file or directory.");
    EXPECT_EQ(ImageFolderRefusal(temp.str("file/out.iso")),
              "The folder " + temp.str("file") + " of the disc image cannot be written: Not a directory.");

    const std::vector<int> tenMinutes(10, 60000);
    const std::uint64_t image = EstimateImageBytes(tenMinutes);
    EXPECT_GT(image, EstimateImageBytes({60000}));
    // The image estimate grows with the plan but stays below the work tree's estimate for the same
    // plan.
    EXPECT_LT(image, EstimateWorkBytes(tenMinutes));
    const std::uint64_t both = image + EstimateWorkBytes(tenMinutes);
    // Builds the expected refusal: needed rounded up to MB, free rounded down, with the image
    // folder named as the place measured.
    auto said = [&](std::uint64_t needed, std::uint64_t free) {
        return "Not enough room for the disc image " + temp.str("out.iso") + ": the job needs about " +
               std::to_string((needed + 999999) / 1000000) + " MB in " + temp.str() + ", " +
               std::to_string(free / 1000000) + " MB are free.";
    };
    struct Case {
        const char* name;
        std::string workRoot;
        std::uint64_t free;
        std::string said;
    } cases[] = {
        {"own file system, room", temp.str("elsewhere"), image, ""},
        {"own file system, short", temp.str("elsewhere"), image - 1, said(image, image - 1)},
        {"beside the work tree, room", temp.str("work"), both, ""},
        {"beside the work tree, room for the image alone", temp.str("work"), image, said(both, image)},
    };
    for (const auto& c : cases) {
        std::string asked;
        EXPECT_EQ(ImageRoomRefusal(temp.str("out.iso"), c.workRoot, tenMinutes,
                                   [&](const std::string& folder) {
                                       asked = folder;
                                       return c.free;
                                   }),
                  c.said)
            << c.name;
        // Free space is always asked of the image's folder, never of the work root.
        EXPECT_EQ(asked, temp.str()) << c.name;
    }
    // Seconds become whole milliseconds: 1.5 gives 1500 and 0.25 gives 250.
    EXPECT_EQ(SegmentMilliseconds({1.5, 0.25}), (std::vector<int>{1500, 250}));
}

// The inner block holds the ScopedEnv objects, so both variables are restored before the path
// checks below it.
TEST(AppPaths, DataFolderFollowsXdgAndHome) {
    {
        test::ScopedEnv data("XDG_DATA_HOME", "/srv/data/");
        test::ScopedEnv home("HOME", "/home/ann");
        // An absolute XDG_DATA_HOME is used with its trailing '/' dropped.
        EXPECT_EQ(GetAppDataFolder(), "/srv/data");
        data.set("relative/ignored");
        // A relative XDG_DATA_HOME is ignored and HOME/.local/share is used instead.
        EXPECT_EQ(GetAppDataFolder(), "/home/ann/.local/share");
        data.set(nullptr);
        home.set(nullptr);
        // With neither variable set there is no folder to fall back on, so the lookup throws.
        try {
            GetAppDataFolder();
            ADD_FAILURE() << "no error without HOME";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Could not determine Program Dtata path");
        }
    }

    // The program folder keeps its trailing '/', down to the file system root.
    EXPECT_EQ(ProgramFolderOf("/opt/slidora/bin/slidora"), "/opt/slidora/bin/");
    EXPECT_EQ(ProgramFolderOf("/slidora"), "/");
    // Holds only because this test binary's file is named app_tests.
    EXPECT_EQ(ProgramFolderOf(ProgramFile()) + "app_tests", ProgramFile());
    EXPECT_FALSE(IsNtPlatformName(OsPlatform()));
    // Expected to match with a lower-case "nt".
    EXPECT_TRUE(IsNtPlatformName("Windows nt"));
}

}  // namespace
}  // namespace slidora

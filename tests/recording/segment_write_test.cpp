// The message that ends a recording whose segment file the capture library could not write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "segment_capture.h"
#include "small_file_system.h"
#include "temp_folder.h"

namespace slidora {
namespace {

// The library reports a bare code: the reason is the system's, for the segment's folder first, then for
// the temporary folder the library records into; the code itself only when neither says anything. Codes
// that are no file error end nothing.
TEST(SegmentWriteFailure, NamesTheFileAndTheReasonTheSystemGives) {
    test::TempFolder base("segment-write");
    const std::string ok = base.file("avi"), tmp = base.file("tmp"), full = base.file("full");
    for (const std::string& folder : {ok, tmp, full})
        std::filesystem::create_directory(folder);
    std::ofstream(base.file("file")) << "a file where the folder should be";
    test::SmallFileSystem small(full, 16);
    if (small.mounted()) {
        std::ofstream filler(full + "/filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        for (int i = 0; i < 16 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    struct Case {
        const char* what;
        int code;
        std::string folder, tmpdir, said;
    };
    std::vector<Case> cases{
        {"folder is a file", GRAB_ERR_FILE_CREATE, base.file("file"), tmp,
         "Cannot write " + base.file("file") + "/2.avi: Not a directory."},
        {"folder removed", GRAB_ERR_FINISH, base.file("missing"), tmp,
         "Cannot write " + base.file("missing") + "/2.avi: No such file or directory."},
        {"nothing found", GRAB_ERR_AVI_WRITE, ok, tmp,
         "Cannot write " + ok + "/2.avi: error 11 of the capture library."},
        {"no file error", GRAB_ERR_RESOURCE, base.file("missing"), tmp, ""},
        {"no error", GRAB_ERR_NONE, base.file("missing"), tmp, ""},
    };
    if (small.mounted())
        cases.push_back({"temporary folder full", GRAB_ERR_AVI_WRITE, ok, full,
                         "Cannot write " + full + ": No space left on device."});
    for (const Case& c : cases) {
        test::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(SegmentWriteFailure(c.folder + "/2.avi", c.code), c.said) << c.what;
    }
    if (!small.mounted())
        GTEST_SKIP() << "no small file system can be mounted here: the full temporary folder is not tried";
}

}  // namespace
}  // namespace slidora

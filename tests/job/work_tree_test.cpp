/*
 * Checks how WorkTree builds paths: Under adds a fixed two-level folder below the given data
 * folder, At takes the root as given, and every other path is the root or one of five sub-folders
 * joined with a slash.
 */
#include <gtest/gtest.h>

#include "work_tree.h"

namespace slidora {
namespace {

TEST(WorkTree, LiesInTheUsersDataFolderWithItsFiveSubFolders) {
    const WorkTree tree = WorkTree::Under("/home/ann/.local/share");
    EXPECT_EQ(tree.root, "/home/ann/.local/share/quillmark/slidora");
    EXPECT_EQ(tree.subFolders(),
              (std::vector<std::string>{tree.root + "/avi", tree.root + "/dvd", tree.root + "/mpg",
                                        tree.root + "/temp", tree.root + "/temppic"}));
    EXPECT_EQ(tree.dvd, tree.root + "/dvd");
    EXPECT_EQ(tree.thumbnails, tree.root + "/temppic");
    // file() places a name directly in the root, not in a sub-folder.
    EXPECT_EQ(tree.file("m0.mpg"), tree.root + "/m0.mpg");
}

TEST(WorkTree, NamesSegmentsByNumberInAviAndMpgFolders) {
    const WorkTree tree = WorkTree::At("/w/root");
    // Segment numbers appear unpadded, so 1 becomes 1.avi and 12 becomes 12.mpg.
    EXPECT_EQ(tree.segmentAvi(1), "/w/root/avi/1.avi");
    EXPECT_EQ(tree.segmentMpg(12), "/w/root/mpg/12.mpg");
}

}  // namespace
}  // namespace slidora

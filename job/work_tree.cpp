/*
 * Builds the fixed layout of a job's folders below a root and names the numbered segment files
 * inside it.
 */
#include "work_tree.h"

namespace slidora {

WorkTree WorkTree::Under(const std::string& appDataFolder) {
    return At(appDataFolder + "/quillmark/slidora");
}

WorkTree WorkTree::At(const std::string& root) {
    WorkTree tree;
    tree.root = root;
    tree.avi = tree.root + "/avi";
    tree.mpg = tree.root + "/mpg";
    tree.dvd = tree.root + "/dvd";
    tree.temp = tree.root + "/temp";
    // The thumbnails folder is named "temppic" on disk.
    tree.thumbnails = tree.root + "/temppic";
    return tree;
}

// n = 3 gives "<avi>/3.avi". The number has no zero padding, so "10.avi" comes before "2.avi" in a
// name order.
std::string WorkTree::segmentAvi(int n) const {
    return avi + "/" + std::to_string(n) + ".avi";
}

std::string WorkTree::segmentMpg(int n) const {
    return mpg + "/" + std::to_string(n) + ".mpg";
}

}  // namespace slidora

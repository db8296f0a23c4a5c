/*
 * Builds the paths of segment n's AVI recording and of its MPG conversion under a work root.
 */
#include "segment_files.h"

namespace slidora {

std::string SegmentAviPath(const std::string& workRoot, int n) {
    return workRoot + "/avi/" + std::to_string(n) + ".avi";
}

std::string SegmentMpgPath(const std::string& workRoot, int n) {
    return workRoot + "/mpg/" + std::to_string(n) + ".mpg";
}

}  // namespace slidora

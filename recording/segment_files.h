#pragma once

#include <string>

namespace slidora {

// Segment n's recorded file: WorkRoot/avi/<n>.avi, and the file its conversion must produce:
// WorkRoot/mpg/<n>.mpg (n in decimal, from 1).
std::string SegmentAviPath(const std::string& workRoot, int n);
std::string SegmentMpgPath(const std::string& workRoot, int n);

}  // namespace slidora

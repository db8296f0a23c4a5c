#pragma once

#include <string>

namespace slidora::test {

// The main of a test program that records: a private temporary folder (returned through tempFolder, so
// that the tests can look for leftovers in it), a private X server of the given size as DISPLAY and a Qt
// application on it, all removed after the tests. Listing the tests starts none of them.
int RunRecordingTests(int argc, char** argv, int width, int height, std::string& tempFolder);

}  // namespace slidora::test

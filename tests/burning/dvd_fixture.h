#pragma once

#include <string>
#include <vector>

#include "burn_library.h"
#include "temp_folder.h"

namespace slidora::test {

// A fresh folder <$TMPDIR or /tmp>/<prefix>-XXXXXX, removed with everything in it at the end.
using TempDir = TempFolder;

// Runs argv (no shell) and returns its standard output; fails the test (throws) when it does not exit 0.
std::string RunOrThrow(const std::vector<std::string>& argv, int timeoutMs = 120000);

// A small NTSC DVD tree made with ffmpeg and dvdauthor: <parent>/<name>/VIDEO_TS with one title of
// `seconds`. Returns the DVD folder.
std::string MakeDvdTree(const std::string& parent, const std::string& name, double seconds = 2.5);

// lsdvd's "Title: ..." lines (number, length, chapters, cells, streams) of a folder or an image.
std::vector<std::string> LsdvdTitles(const std::string& path);

// isoinfo -d of an image.
std::string IsoInfo(const std::string& iso);

// Names in a folder (not recursive), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

std::string ReadFile(const std::string& path);

// While alive, libburn fails to start, as on a system where it cannot.
class WithoutDiscLibrary {
  public:
    WithoutDiscLibrary() : old_(BurnLibrary::SetStartFunction([] { return 0; })) {}
    ~WithoutDiscLibrary() { BurnLibrary::SetStartFunction(old_); }
    WithoutDiscLibrary(const WithoutDiscLibrary&) = delete;
    WithoutDiscLibrary& operator=(const WithoutDiscLibrary&) = delete;

  private:
    BurnLibrary::StartFunction old_;
};

}  // namespace slidora::test

#pragma once

#include <string>
#include <vector>

namespace slidora::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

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

}  // namespace slidora::test

#pragma once

#include <string>

namespace slidora::test {

// A fresh empty folder <$TMPDIR or /tmp>/<prefix>-XXXXXX, removed with everything in it by the
// destructor. Symbolic links inside are removed as links, so nothing outside the folder is touched.
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "slidora-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace slidora::test

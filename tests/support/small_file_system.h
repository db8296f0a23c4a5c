#pragma once

#include <string>

namespace slidora::test {

// A tmpfs of a few kilobytes mounted on an existing empty folder, so that writes there fail as on a full
// disk; unmounted by the destructor. Mounting needs root: where it is refused, mounted() is false and the
// test skips.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& folder, int kilobytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace slidora::test

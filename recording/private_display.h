#pragma once

#include <sys/types.h>

#include <string>

namespace slidora {

// The size of a private recording display for slides of slideWidth x slideHeight (any unit): `lines`
// high and as wide as the slides' proportions make it, to a multiple of 8 pixels (1280x720 for 16:9,
// 960x720 for 4:3). Sizes that are no slide's (zero, negative, thinner than 1:4) give 16:9.
struct DisplaySize {
    int width = 0;
    int height = 0;
    bool operator==(const DisplaySize&) const = default;
};
DisplaySize PrivateDisplaySize(long slideWidth, long slideHeight, int lines = 720);

// An X server of the program's own for one recording: Xvfb at depth 24, no window manager, reachable
// only through its local socket. The server picks a free display number itself. The destructor ends
// the server, whatever else happened; it also dies with the thread that started it.
class PrivateDisplay {
  public:
    // Throws std::runtime_error when Xvfb is missing or does not come up within a few seconds.
    explicit PrivateDisplay(DisplaySize size);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N"
    DisplaySize size() const { return size_; }
    // True while the server runs.
    bool alive();

  private:
    void stop();

    pid_t pid_ = -1;
    std::string name_;
    DisplaySize size_;
};

}  // namespace slidora

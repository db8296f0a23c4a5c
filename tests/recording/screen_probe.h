#pragma once

#include <cstdint>
#include <string>

namespace slidora::test {

// Reads one pixel of the root window of $DISPLAY as 0xRRGGBB.
uint32_t ScreenPixel(int x, int y);

// True when two colours differ by at most tolerance in each channel.
bool NearColor(uint32_t a, uint32_t b, int tolerance = 24);
std::string ColorText(uint32_t rgb);

// A dock window (_NET_WM_WINDOW_TYPE_DOCK), mapped, on $DISPLAY; destroyed with the object.
class DockWindow {
  public:
    DockWindow();
    ~DockWindow();
    bool mapped() const;

  private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace slidora::test

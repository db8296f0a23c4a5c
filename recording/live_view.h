#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <string>

namespace slidora {

namespace xcb {
class Connection;
}

// Pictures of a whole X display for the recording window's live view: one shared-memory grab of the
// root window (a plain image request where shared memory is refused), scaled down on our side. One
// grab costs the server a single copy, so a few per second leave the capture's frame rate alone.
class LiveView {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit LiveView(const std::string& display);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // The display's picture fitted into box with its proportions kept; a null image once the display
    // is lost or the grab fails.
    QImage grab(QSize box);

  private:
    QImage grabFull();

    std::unique_ptr<xcb::Connection> c_;
    int width_ = 0, height_ = 0;
    uint32_t segment_ = 0;  // MIT-SHM segment id on the server, 0 without shared memory
    void* memory_ = nullptr;
};

}  // namespace slidora

#pragma once

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace slidora {

class LiveView;

// Keeps the newest live-view picture of a display ready for the GUI thread. The grabbing and scaling
// run on a thread of their own at the lowest priority, a fixed pause after each picture: a busy
// machine gives the view fewer pictures, never the capture fewer frames, and the GUI thread only shows
// what is ready. Nothing here is shared with the capture.
class LiveViewFeed {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    LiveViewFeed(const std::string& display, int pauseMs);
    ~LiveViewFeed();
    LiveViewFeed(const LiveViewFeed&) = delete;
    LiveViewFeed& operator=(const LiveViewFeed&) = delete;

    // The box the pictures are fitted into from now on; none are made while it is empty.
    void setBox(QSize box);
    // The picture made since the last call, or a null image when there is none (yet).
    QImage take();
    // Pictures made so far.
    int made() const;

  private:
    void run();

    std::unique_ptr<LiveView> view_;
    const int pauseMs_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    QSize box_;
    QImage latest_;
    int made_ = 0;
    std::thread thread_;  // last: starts once everything above is in place
};

}  // namespace slidora

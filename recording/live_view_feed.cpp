#include "live_view_feed.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "live_view.h"

namespace slidora {

namespace {

// Runs the calling thread only when no other thread of the machine wants the processor; where the
// system refuses that, at the lowest ordinary priority.
void LowestPriority() {
    const sched_param none{};
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace

LiveViewFeed::LiveViewFeed(const std::string& display, int pauseMs)
    : view_(std::make_unique<LiveView>(display)), pauseMs_(pauseMs), thread_([this] { run(); }) {}

LiveViewFeed::~LiveViewFeed() {
    {
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LiveViewFeed::setBox(QSize box) {
    std::lock_guard lock(lock_);
    box_ = box;
}

QImage LiveViewFeed::take() {
    std::lock_guard lock(lock_);
    return std::exchange(latest_, QImage());
}

int LiveViewFeed::made() const {
    std::lock_guard lock(lock_);
    return made_;
}

void LiveViewFeed::run() {
    LowestPriority();
    std::unique_lock lock(lock_);
    while (!stop_) {
        const QSize box = box_;
        if (!box.isEmpty()) {
            lock.unlock();
            QImage picture = view_->grab(box);
            lock.lock();
            if (!picture.isNull()) {
                latest_ = std::move(picture);
                ++made_;
            }
        }
        // Paced from the end of the last picture: a late one is never made up for.
        wake_.wait_for(lock, std::chrono::milliseconds(pauseMs_), [this] { return stop_; });
    }
}

}  // namespace slidora

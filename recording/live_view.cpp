#include "live_view.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstring>
#include <stdexcept>

#include "xcb_helpers.h"

namespace slidora {

namespace {

constexpr uint32_t kAllPlanes = ~0u;

}  // namespace

LiveView::LiveView(const std::string& display) : c_(std::make_unique<xcb::Connection>(display)) {
    if (!c_->ok())
        throw std::runtime_error("cannot open the recording display " + display + " for the live view");
    width_ = c_->screen()->width_in_pixels;
    height_ = c_->screen()->height_in_pixels;
    if (c_->screen()->root_depth != 24)
        return;  // grabFull() reads 32-bit pixels only; other depths fall back to plain requests below
    auto shm = xcb::Owned(xcb_shm_query_version_reply(c_->get(), xcb_shm_query_version(c_->get()), nullptr));
    if (!shm)
        return;
    const int id = shmget(IPC_PRIVATE, static_cast<size_t>(width_) * height_ * 4, IPC_CREAT | 0600);
    if (id < 0)
        return;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    const uint32_t segment = xcb_generate_id(c_->get());
    auto error = xcb::Owned(xcb_request_check(c_->get(), xcb_shm_attach_checked(c_->get(), segment, id, 0)));
    // Marked for removal at once: the segment goes when both sides have detached, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(memory);
        return;
    }
    segment_ = segment;
    memory_ = memory;
}

LiveView::~LiveView() {
    if (segment_ != 0 && c_->ok()) {
        xcb_shm_detach(c_->get(), segment_);
        c_->sync();
    }
    if (memory_)
        shmdt(memory_);
}

QImage LiveView::grabFull() {
    xcb_connection_t* c = c_->get();
    const auto w = static_cast<uint16_t>(width_), h = static_cast<uint16_t>(height_);
    if (segment_ != 0) {
        auto reply = xcb::Owned(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, c_->root(), 0, 0, w, h, kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            nullptr));
        if (!reply)
            return {};
        // Wraps the shared memory: the caller scales it into an image of its own before the next grab.
        return QImage(static_cast<const uchar*>(memory_), width_, height_, width_ * 4, QImage::Format_RGB32);
    }
    auto reply = xcb::Owned(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, c_->root(), 0, 0, w, h, kAllPlanes), nullptr));
    if (!reply || reply->depth != 24 ||
        xcb_get_image_data_length(reply.get()) < static_cast<int>(static_cast<size_t>(width_) * height_ * 4))
        return {};
    QImage image(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.scanLine(y), xcb_get_image_data(reply.get()) + static_cast<size_t>(y) * width_ * 4,
                    static_cast<size_t>(width_) * 4);
    return image;
}

QImage LiveView::grab(QSize box) {
    if (!c_->ok() || box.isEmpty())
        return {};
    const QImage full = grabFull();
    if (full.isNull())
        return {};
    QImage picture = full.scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation);
    // At the display's own size that is the shared memory itself, which the next grab overwrites.
    if (picture.constBits() == full.constBits())
        picture = full.copy();
    return picture;
}

}  // namespace slidora

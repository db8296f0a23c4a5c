#include "capture_object.h"

#include "capture_run.h"

GrabCaptureObject::GrabCaptureObject() = default;
GrabCaptureObject::~GrabCaptureObject() = default;

namespace slidora::framecap {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

void Registry::insert(GrabCaptureObject* object) {
    head_ = new Node{object, head_};
}

bool Registry::contains(GrabCaptureObject* object) const {
    if (!object)
        return false;
    for (Node* n = head_; n; n = n->next)
        if (n->object == object)
            return true;
    return false;
}

void Registry::remove(GrabCaptureObject* object) {
    for (Node** link = &head_; *link; link = &(*link)->next) {
        if ((*link)->object == object) {
            Node* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

Registry::~Registry() {
    // The library is going away: end what still runs. A capture thread that does not end in time (the
    // process may be exiting under our feet) is left alone rather than hanging the unload.
    std::lock_guard lock(mutex_);
    while (head_) {
        Node* n = head_;
        head_ = n->next;
        GrabCaptureObject* object = n->object;
        delete n;
        bool ended = true;
        if (object->run) {
            object->run->abort(true);
            ended = object->run->waitEnded(3000);
        }
        if (ended)
            delete object;
        else
            (void)object->run.release();
    }
}

LockedObject::LockedObject(GrabCapture handle) {
    Registry& registry = Registry::instance();
    std::lock_guard registryLock(registry.mutex());
    if (!registry.contains(handle))
        return;
    lock_ = std::unique_lock(handle->lock);
    object_ = handle;
}

}  // namespace slidora::framecap

// The refresh thread keeps a copy of the area up to date for capture modes 1 and 2: whole on request,
// else where the active window and the window under the cursor are. Mode 1's change check, run on the
// capture thread, decides when: a change in the strips or a key press.

#include <cstring>

#include "capture_run.h"
#include "thread_priority.h"
#include "x11/display.h"

namespace slidora::framecap {

// Tickets count requests; a caller passes its ticket to waitRefresh and waits until a refresh that
// began after its request has finished.
uint64_t CaptureRun::requestRefresh() {
    uint64_t ticket;
    {
        std::lock_guard lock(refreshLock_);
        // refreshMain holds refreshLock_ for the whole of a refresh, so a request made during a
        // refresh blocks here until that pass ends and is then served by the next one.
        ticket = ++refreshRequested_;
    }
    refreshCv_.notify_all();
    return ticket;
}

void CaptureRun::waitRefresh(uint64_t ticket) {
    std::unique_lock lock(refreshLock_);
    // Also returns once the refresh thread quits, which on its way out sets refreshDone_ to the
    // last ticket.
    refreshCv_.wait(lock, [&] { return refreshDone_ >= ticket || refreshQuit_; });
}

void CaptureRun::requestFullRefresh() {
    std::lock_guard lock(refreshLock_);
    fullRefresh_ = true;
}

bool CaptureRun::changeCheck(ImageSource& source, bool& changed) {
    ChangeStrips& s = *strips_;
    changed = false;
    bool full;
    {
        std::lock_guard lock(refreshLock_);
        full = fullRefresh_;
    }
    // With a full refresh pending the strips are not compared, changed stays false, and only new
    // reference strips are taken below.
    if (!full) {
        if (!source.grab({s.column, area_.y, s.width, area_.height}, s.column, area_.y, pixels_, s.newColumn))
            return false;
        // The column is compared first; the row is grabbed only when the column shows no change,
        // saving the second grab whenever the column already differs.
        changed = std::memcmp(s.newColumn.bits(), s.refColumn.bits(), s.refColumn.imageSize()) != 0;
        if (!changed) {
            if (!source.grab({area_.x, s.row, area_.width, s.width}, area_.x, s.row, pixels_, s.newRow))
                return false;
            changed = std::memcmp(s.newRow.bits(), s.refRow.bits(), s.refRow.imageSize()) != 0;
        }
    }
    const Point p = cursorPoint();
    // The strips move to the cursor, rounded by RoundTo8, so they cross where the user works; a
    // cursor outside the area puts them at its centre, so an area at x 100, width 640 gets column
    // 420.
    int32_t column = RoundTo8(p.x), row = RoundTo8(p.y);
    if (column < area_.x || column > area_.x + area_.width || row < area_.y || row > area_.y + area_.height) {
        column = area_.x + area_.width / 2;
        row = area_.y + area_.height / 2;
    }
    s.column = column;
    s.row = row;
    // These grabs become the references the next call compares against, so each check sees only
    // what changed since the previous one.
    if (!source.grab({s.column, area_.y, s.width, area_.height}, s.column, area_.y, pixels_, s.refColumn) ||
        !source.grab({area_.x, s.row, area_.width, s.width}, area_.x, s.row, pixels_, s.refRow))
        return false;
    std::lock_guard lock(keyLock_);
    // A key or button press seen by the rectangle thread counts as a change even when no pixel
    // moved; clearing the flag makes each press count once.
    if (keyActivity_) {
        keyActivity_ = false;
        changed = true;
    }
    return true;
}

bool CaptureRun::doRefresh(XConnection& x, ImageSource& source) {
    // An empty refresh buffer has nothing to copy into, which counts as success.
    if (refresh_.empty())
        return true;
    // refreshMain calls this with refreshLock_ held, so fullRefresh_ is read safely here; clearing
    // the history keeps old rectangles out of later partial refreshes.
    if (fullRefresh_ || captureMode_ == GRAB_CAPTURE_MODE_EVENT_REGRAB) {
        for (Area& h : history_)
            h = Area{};
        return source.grab(area_, area_.x, area_.y, pixels_, refresh_);
    }
    std::optional<Area> united;
    const xcb_window_t active = x.activeWindow();
    Point p;
    xcb_window_t under = 0;
    const auto activeRect = active ? x.windowRect(active) : std::nullopt;
    const auto underRect = x.queryPointer(p, &under) && under ? x.windowRect(under) : std::nullopt;
    // Both the active window and the window under the pointer must be found; otherwise, or when
    // their union misses the area, the whole area is grabbed.
    if (activeRect && underRect)
        united = Intersect(Unite(*activeRect, *underRect), area_);
    if (!united) {
        for (Area& h : history_)
            h = Area{};
        return source.grab(area_, area_.x, area_.y, pixels_, refresh_);
    }
    // The last four united rectangles are kept, so a window that moved or closed is regrabbed
    // where it was for three more refreshes, which repaints what it left behind.
    for (int i = 3; i > 0; --i)
        history_[i] = history_[i - 1];
    history_[0] = *united;
    Area all{};
    for (const Area& h : history_)
        all = Unite(all, h);
    // The area's corner is the origin, so a partial grab lands at its own place in refresh_; an
    // empty union grabs nothing and succeeds.
    return all.width <= 0 || all.height <= 0 || source.grab(all, area_.x, area_.y, pixels_, refresh_);
}

void CaptureRun::refreshMain() {
    SetThreadNice(-5);
    XConnection x(displayName_);
    ImageSource source(x, area_.width, area_.height);
    std::unique_lock lock(refreshLock_);
    for (;;) {
        refreshCv_.wait(lock, [this] { return refreshQuit_ || refreshRequested_ > refreshDone_; });
        if (refreshQuit_)
            break;
        // Taking the newest ticket lets one pass serve every request made so far: with tickets 4
        // and 5 waiting, a single refresh sets refreshDone_ to 5 and releases both.
        const uint64_t ticket = refreshRequested_;
        // A failure is only recorded; the ticket still completes so no waiter stays blocked.
        if (!doRefresh(x, source))
            refreshFailed_ = true;
        refreshDone_ = ticket;
        refreshCv_.notify_all();
    }
    // Releases any waiter still blocked when the thread quits.
    refreshDone_ = refreshRequested_;
    refreshCv_.notify_all();
}

}  // namespace slidora::framecap

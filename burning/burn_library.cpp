/*
 * Keeps libburn started while any BurnLibrary lives, counting holders under one mutex so that the
 * first holder to start it successfully runs the start function and sets the message severities,
 * and the last one calls burn_finish. A failed start leaves that holder unstarted and uncounted,
 * so its destructor does nothing and the next holder tries again. OneTrackDisc builds a
 * one-session, one-track data disc and frees its three parts. GrabbedDrive owns a grabbed drive's
 * info array. TakeBurnMessages drains libburn's queued messages.
 */
#include "burn_library.h"

#include <mutex>

namespace slidora {
namespace {

int DefaultStart() {
    return burn::burn_initialize();
}

std::mutex g_libraryMutex;  // protects g_libraryUsers and g_start
int g_libraryUsers = 0;
BurnLibrary::StartFunction g_start = DefaultStart;

}  // namespace

// Swaps under the same lock the constructor takes, so a start in progress never sees a half-set
// function. Null restores burn_initialize, and the old one is returned so a test can put it back.
BurnLibrary::StartFunction BurnLibrary::SetStartFunction(StartFunction start) {
    std::lock_guard lock(g_libraryMutex);
    StartFunction old = g_start;
    g_start = start ? start : DefaultStart;
    return old;
}

BurnLibrary::BurnLibrary() {
    std::lock_guard lock(g_libraryMutex);
    if (g_libraryUsers == 0) {
        // A result of 0 counts as failure: the holder returns without counting itself, so no
        // burn_finish is ever owed for it.
        if (g_start() == 0)
            return;
        // Messages are queued for us to read; the library prints nothing itself.
        burn::burn_msgs_set_severities(const_cast<char*>("WARNING"), const_cast<char*>("NEVER"),
                                       const_cast<char*>("slidora: "));
    }
    // Counted only after a successful start, so the count always equals the holders whose
    // destructors will decrement it.
    ++g_libraryUsers;
    started_ = true;
}

BurnLibrary::~BurnLibrary() {
    // An unstarted holder was never counted, so it takes nothing from the count.
    if (!started_)
        return;
    std::lock_guard lock(g_libraryMutex);
    if (--g_libraryUsers == 0)
        burn::burn_finish();
}

OneTrackDisc::OneTrackDisc(burn::burn_source* source) {
    disc_ = burn::burn_disc_create();
    session_ = burn::burn_session_create();
    track_ = burn::burn_track_create();
    burn::burn_disc_add_session(disc_, session_, BURN_POS_END);
    burn::burn_track_define_data(track_, 0, 0, 1, BURN_MODE1);
    burn::burn_track_set_source(track_, source);
    burn::burn_session_add_track(session_, track_, BURN_POS_END);
}

OneTrackDisc::~OneTrackDisc() {
    burn::burn_disc_free(disc_);
    burn::burn_session_free(session_);
    burn::burn_track_free(track_);
}

GrabbedDrive& GrabbedDrive::operator=(GrabbedDrive&& o) noexcept {
    if (this != &o) {
        // Releases any drive this object holds before taking o's. A self-move skips this, which
        // would otherwise release the very drive it keeps.
        reset();
        infos_ = o.infos_;
        o.infos_ = nullptr;
    }
    return *this;
}

void GrabbedDrive::reset() {
    if (infos_) {
        burn::burn_drive_release(infos_[0].drive, 0);
        burn::burn_drive_info_free(infos_);
        infos_ = nullptr;
    }
}

std::vector<BurnMessage> TakeBurnMessages(const char* minimumSeverity) {
    std::vector<BurnMessage> out;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    // Loops until burn_msgs_obtain returns 0 or less, which ends the queue or an error, keeping
    // the messages in the order they were obtained.
    for (;;) {
        BurnMessage m;
        if (burn::burn_msgs_obtain(const_cast<char*>(minimumSeverity), &m.code, text, &m.osErrno, severity) <=
            0)
            break;
        m.text = text;
        m.severity = severity;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace slidora

#pragma once

#include <libburn/libburn.h>

#include <memory>
#include <string>
#include <vector>

namespace slidora {

// libburn is process-wide: the first holder initialises it, the last one shuts it down. Every object that
// calls into libburn keeps one of these for as long as it does, and makes no libburn call when it did
// not start: the engine then still writes image files, without libburn.
class BurnLibrary {
  public:
    BurnLibrary();
    ~BurnLibrary();
    BurnLibrary(const BurnLibrary&) = delete;
    BurnLibrary& operator=(const BurnLibrary&) = delete;
    bool started() const { return started_; }

    // What starts libburn (burn_initialize by default; 1 when it started). Tests put a failing one
    // in place to see the engine without libburn. Returns the one it replaces.
    using StartFunction = int (*)();
    static StartFunction SetStartFunction(StartFunction start);

  private:
    bool started_ = false;
};

struct BurnSourceFree {
    void operator()(burn::burn_source* s) const { burn::burn_source_free(s); }
};
using BurnSourcePtr = std::unique_ptr<burn::burn_source, BurnSourceFree>;

struct BurnWriteOptsFree {
    void operator()(burn::burn_write_opts* o) const { burn::burn_write_opts_free(o); }
};
using BurnWriteOptsPtr = std::unique_ptr<burn::burn_write_opts, BurnWriteOptsFree>;

// A libburn disc with one session holding one data track read from source.
class OneTrackDisc {
  public:
    explicit OneTrackDisc(burn::burn_source* source);
    ~OneTrackDisc();
    OneTrackDisc(const OneTrackDisc&) = delete;
    OneTrackDisc& operator=(const OneTrackDisc&) = delete;
    burn::burn_disc* disc() const { return disc_; }

  private:
    burn::burn_disc* disc_;
    burn::burn_session* session_;
    burn::burn_track* track_;
};

// A drive grabbed by burn_drive_scan_and_grab(); released (never ejected) and its info freed at the end.
class GrabbedDrive {
  public:
    GrabbedDrive() = default;
    explicit GrabbedDrive(burn::burn_drive_info* infos) : infos_(infos) {}
    ~GrabbedDrive() { reset(); }
    GrabbedDrive(GrabbedDrive&& o) noexcept : infos_(o.infos_) { o.infos_ = nullptr; }
    GrabbedDrive& operator=(GrabbedDrive&& o) noexcept;
    burn::burn_drive* drive() const { return infos_ ? infos_[0].drive : nullptr; }
    const burn::burn_drive_info* info() const { return infos_; }
    void reset();

  private:
    burn::burn_drive_info* infos_ = nullptr;
};

// One libburn message.
struct BurnMessage {
    int code = 0;
    int osErrno = 0;
    std::string severity;
    std::string text;
};

// Takes the queued libburn messages of at least minimumSeverity ("SORRY", "FAILURE", ...).
std::vector<BurnMessage> TakeBurnMessages(const char* minimumSeverity);

}  // namespace slidora

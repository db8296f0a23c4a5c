#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring_log.h"
#include "job_settings.h"
#include "job_view.h"

namespace slidora {

enum class DiscKind { Dvd5, Dvd9 };

// "dvd5" or "dvd9" (any case); nullopt for anything else.
std::optional<DiscKind> ParseDiscKind(const std::string& text);
const char* DiscKindName(DiscKind kind);

// Bytes a writable disc holds: DVD±R single layer 2,295,104 sectors, dual layer 4,173,824.
std::uint64_t DiscCapacityBytes(DiscKind kind);

// The lowest average video rate a disc is made at. Below about 3 Mbit/s full-size MPEG-2 pictures turn
// blocky wherever they move (animations, embedded video), which is where DVD recorders halve the
// resolution; slides need far less and keep their look at it.
inline constexpr int kVideoBitRateFloor = 3000000;
// Rates are chosen in steps of 0.1 Mbit/s.
inline constexpr int kVideoBitRateStep = 100000;

// What one converted segment of `seconds` takes at `videoBitRate`: video, stereo AC-3 and the program
// stream's packs. A ceiling: still slides take a fraction of their rate, busy pictures about all of it.
std::uint64_t EstimateSegmentBytes(double seconds, int videoBitRate);

// The authored DVD from the segments' lengths: their menus (segment and button overlay), the cover
// menu, one title per title set (the cover video) and the IFO files. Throws std::length_error as
// PlanTitleSets when the menus cannot be laid out.
std::uint64_t EstimateDvdBytes(const std::vector<double>& segmentSeconds, int videoBitRate);

struct DiscPlan {
    bool fits = false;
    int videoBitRate = 0;              // the rate chosen (the floor when nothing fits)
    std::uint64_t estimatedBytes = 0;  // at that rate; 0 when the menus cannot be laid out
    DiscKind disc = DiscKind::Dvd5;
    std::string refusal;  // why the disc cannot be made (translated); empty when it fits
};

// Chooses the video rate for the disc: the converter's default when the show fits; otherwise the highest
// rate down to the floor at which it fits, with 1 % of the disc kept for its file system. Refuses with
// the figures when not even the floor fits, when a segment is too long for a DVD menu (one menu VOB) at
// the floor, or when the show has more segments than the menus can take.
DiscPlan PlanDisc(const std::vector<double>& segmentSeconds, DiscKind disc);

// The check before recording: plans the disc named by settings.Disc ("dvd9" or else a single layer) for
// the planned segments and, when it fits, sets the video bit rate and logs the plan (authoring log and
// status) and returns ""; otherwise returns the refusal.
std::string CheckDiscBeforeRecording(const std::vector<double>& segmentSeconds, JobSettings& settings,
                                     JobView& view, AuthoringLog& log);

// The log line of a plan that fits, e.g. "Video bit rate 4.4 Mbit/s: the DVD takes at most 4.61 GB of
// 4.70 GB (dvd5)".
std::string DiscPlanLine(const DiscPlan& plan);

}  // namespace slidora

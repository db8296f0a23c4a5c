#include "disc_size.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "authoring_log.h"
#include "disc_layout.h"
#include "job_text.h"
#include "tvc.h"

namespace slidora {
namespace {

constexpr std::uint64_t kSector = 2048;
// The program stream's pack and packet headers take about 1.5 % of what they carry; the navigation pack
// of each video unit and the sound's padding about 8 kB per second (measured on busy pictures at 3 to
// 6 Mbit/s, where the estimate came out 0.3 to 1 % above the files).
constexpr double kPackOverhead = 1.015;
constexpr double kPacksPerSecondBytes = 8000;
// The cover video is 3 seconds of the shipped cover picture, a still: 0.35 MB at any rate.
constexpr std::uint64_t kCoverVideoBytes = 400 * 1024;
// spumux's button overlay of one menu.
constexpr std::uint64_t kOverlayBytes = 8 * 1024;
// An IFO file and its backup, for the video manager and each title set: a fixed part, each menu's
// program chain, and the address map of each half-second video unit.
constexpr std::uint64_t kIfoBytes = 2 * 12 * 1024;
constexpr std::uint64_t kIfoBytesPerMenu = 2 * 256;
constexpr double kIfoBytesPerSecond = 2 * 2 * 4;

std::uint64_t Sectors(std::uint64_t bytes) {
    return (bytes + kSector - 1) / kSector * kSector;
}

std::string Gigabytes(std::uint64_t bytes) {
    return QString::number(double(bytes) / 1e9, 'f', 2).toStdString();
}

std::string Megabits(int rate) {
    return QString::number(rate / 1e6, 'f', 1).toStdString();
}

std::string Duration(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

QString DiscText(DiscKind kind) {
    return kind == DiscKind::Dvd9 ? Tr("a dual-layer DVD") : Tr("a single-layer DVD");
}

std::uint64_t Budget(DiscKind kind) {
    return DiscCapacityBytes(kind) - DiscCapacityBytes(kind) / 100;
}

}  // namespace

std::optional<DiscKind> ParseDiscKind(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "dvd5")
        return DiscKind::Dvd5;
    if (lower == "dvd9")
        return DiscKind::Dvd9;
    return std::nullopt;
}

const char* DiscKindName(DiscKind kind) {
    return kind == DiscKind::Dvd9 ? "dvd9" : "dvd5";
}

std::uint64_t DiscCapacityBytes(DiscKind kind) {
    return (kind == DiscKind::Dvd9 ? 4173824ull : 2295104ull) * kSector;
}

std::uint64_t EstimateSegmentBytes(double seconds, int videoBitRate) {
    const double rate =
        (double(videoBitRate) + TVC_DVD_AUDIO_RATE) / 8 * kPackOverhead + kPacksPerSecondBytes;
    return Sectors(std::uint64_t(std::ceil(std::max(seconds, 0.0) * rate)));
}

std::uint64_t EstimateDvdBytes(const std::vector<double>& segmentSeconds, int videoBitRate) {
    std::vector<std::uint64_t> segments;
    segments.reserve(segmentSeconds.size());
    std::uint64_t bytes = 0;
    for (double seconds : segmentSeconds) {
        segments.push_back(EstimateSegmentBytes(seconds, videoBitRate));
        bytes += segments.back() + kOverlayBytes;
    }
    const std::uint64_t titleSets = PlanTitleSets(segments, kCoverVideoBytes).size();
    // The cover menu once, the cover video as each title set's title.
    bytes += kCoverVideoBytes + kOverlayBytes + titleSets * kCoverVideoBytes;
    const double seconds = std::accumulate(segmentSeconds.begin(), segmentSeconds.end(), 0.0);
    bytes += (titleSets + 1) * kIfoBytes + (segmentSeconds.size() + 1) * kIfoBytesPerMenu +
             std::uint64_t(seconds * kIfoBytesPerSecond);
    return bytes;
}

DiscPlan PlanDisc(const std::vector<double>& segmentSeconds, DiscKind disc) {
    DiscPlan plan;
    plan.disc = disc;
    plan.videoBitRate = TVC_DVD_VIDEO_RATE_DEFAULT;
    if (segmentSeconds.size() > size_t(kMaxDeckSlides)) {
        plan.refusal = Tr("The presentation has %1 steps, more than the %2 a DVD's menus can take.")
                           .arg(segmentSeconds.size())
                           .arg(kMaxDeckSlides)
                           .toStdString();
        return plan;
    }
    for (int rate = TVC_DVD_VIDEO_RATE_DEFAULT; rate >= kVideoBitRateFloor; rate -= kVideoBitRateStep) {
        plan.videoBitRate = rate;
        try {
            plan.estimatedBytes = EstimateDvdBytes(segmentSeconds, rate);
        } catch (const std::length_error&) {
            plan.estimatedBytes = 0;  // a segment too long for a menu: a lower rate may still place it
            continue;
        }
        if (plan.estimatedBytes <= Budget(disc)) {
            plan.fits = true;
            return plan;
        }
    }
    if (plan.estimatedBytes == 0) {
        const auto longest = std::max_element(segmentSeconds.begin(), segmentSeconds.end());
        plan.refusal = Tr("Step %1 lasts %2: a DVD menu cannot hold that much video, even at %3 Mbit/s.")
                           .arg(longest - segmentSeconds.begin() + 1)
                           .arg(QString::fromStdString(Duration(*longest)))
                           .arg(QString::fromStdString(Megabits(kVideoBitRateFloor)))
                           .toStdString();
        return plan;
    }
    double total = 0;
    for (double seconds : segmentSeconds)
        total += seconds;
    const QString tooLong =
        Tr("The show is too long for %1: %2 would take %3 GB even at %4 Mbit/s; the disc holds %5 GB.");
    plan.refusal = tooLong.arg(DiscText(disc))
                       .arg(QString::fromStdString(Duration(total)))
                       .arg(QString::fromStdString(Gigabytes(plan.estimatedBytes)))
                       .arg(QString::fromStdString(Megabits(kVideoBitRateFloor)))
                       .arg(QString::fromStdString(Gigabytes(DiscCapacityBytes(disc))))
                       .toStdString();
    return plan;
}

std::string CheckDiscBeforeRecording(const std::vector<double>& segmentSeconds, JobSettings& settings,
                                     JobView& view, AuthoringLog& log) {
    const DiscPlan plan = PlanDisc(segmentSeconds, ParseDiscKind(settings.Disc).value_or(DiscKind::Dvd5));
    if (!plan.fits)
        return plan.refusal;
    settings.video.VideoBitRate = plan.videoBitRate;
    const std::string line = DiscPlanLine(plan);
    view.reportStatus(line);
    log.append(line);
    return "";
}

std::string DiscPlanLine(const DiscPlan& plan) {
    return "Video bit rate " + Megabits(plan.videoBitRate) + " Mbit/s: the DVD takes at most " +
           Gigabytes(plan.estimatedBytes) + " GB of " + Gigabytes(DiscCapacityBytes(plan.disc)) + " GB (" +
           DiscKindName(plan.disc) + ")";
}

}  // namespace slidora

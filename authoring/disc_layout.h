#pragma once

#include <cstdint>
#include <vector>

namespace slidora {

// What DVD-Video (and dvdauthor with it) allows the menus: at most 99 menus in one domain, at most 99
// title sets, and a title set's menus all in its one menu VOB of at most 524272 sectors.
inline constexpr int kMaxMenusPerDomain = 99;
inline constexpr int kMaxTitleSets = 99;
inline constexpr std::uint64_t kMenuVobLimitBytes = 524272ull * 2048;
// Title set 1 holds the cover and 98 slides, every further one 99 slides.
inline constexpr int kMaxDeckSlides = (kMaxMenusPerDomain - 1) + (kMaxTitleSets - 1) * kMaxMenusPerDomain;

// The slide menus of one title set, slides counted from 0 in show order. Title set 1 also holds the cover
// as its first menu.
struct TitleSetMenus {
    int firstSlide = 0;
    int slideCount = 0;
    bool operator==(const TitleSetMenus&) const = default;
};

// What one slide's menu video takes in a menu VOB: the segment plus room for the button overlay spumux
// muxes in and the packs dvdauthor rewrites.
std::uint64_t MenuVobShare(std::uint64_t segmentBytes);

// Spreads the slides, in order, over as few title sets as hold them: each takes what fits its menu
// domain and its menu VOB. `slideBytes` are the segments' sizes, `coverBytes` the cover menu video's.
// An empty deck gives one title set with the cover alone. Throws std::length_error when a single slide
// is too large for a menu VOB or the slides need more than kMaxTitleSets title sets.
std::vector<TitleSetMenus> PlanTitleSets(const std::vector<std::uint64_t>& slideBytes,
                                         std::uint64_t coverBytes);

}  // namespace slidora

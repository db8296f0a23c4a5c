/*
 * Decides how the slide menus are spread over DVD title sets. MenuVobShare estimates each menu's
 * bytes, and PlanTitleSets fills title sets in show order, starting a new one when the menu count
 * or the menu VOB size would overflow.
 */
#include "disc_layout.h"

#include <stdexcept>
#include <string>

namespace slidora {

std::uint64_t MenuVobShare(std::uint64_t segmentBytes) {
    // The overlay is a few kilobytes per menu; 2 % covers what dvdauthor's pack rewriting adds.
    return segmentBytes + segmentBytes / 50 + 64 * 1024;
}

std::vector<TitleSetMenus> PlanTitleSets(const std::vector<std::uint64_t>& slideBytes,
                                         std::uint64_t coverBytes) {
    std::vector<TitleSetMenus> sets{{0, 0}};
    int menus = 1;  // the cover
    std::uint64_t bytes = MenuVobShare(coverBytes);
    for (std::size_t i = 0; i < slideBytes.size(); ++i) {
        const std::uint64_t share = MenuVobShare(slideBytes[i]);
        if (share > kMenuVobLimitBytes)
            throw std::length_error("Slide " + std::to_string(i + 1) + " is too long for a DVD menu (" +
                                    std::to_string(slideBytes[i] / 1000000) + " MB)");
        // A set is full at 99 menus, counting the cover in set 1, or when this slide's share would
        // pass the VOB limit; the new set starts at this slide.
        if (menus == kMaxMenusPerDomain || bytes + share > kMenuVobLimitBytes) {
            if (int(sets.size()) == kMaxTitleSets)
                throw std::length_error("The slides need more than " + std::to_string(kMaxTitleSets) +
                                        " DVD title sets");
            sets.push_back({int(i), 0});
            menus = 0;
            bytes = 0;
        }
        ++sets.back().slideCount;
        ++menus;
        bytes += share;
    }
    return sets;
}

}  // namespace slidora

// The geometry the capture threads work with: cursor inside an area, overlaps, unions, strip positions.

#include <gtest/gtest.h>

#include "area.h"

namespace slidora::framecap {
namespace {

// Both the left and right edges count as inside. The area spans x from 10 to 110 and y from 20 to
// 70 inclusive, so (110, 70) is inside and (111, 45) is not.
TEST(AreaGeometry, ContainsCountsTheEdges) {
    const Area a{10, 20, 100, 50};
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},   {{110, 70}, true}, {{60, 45}, true},  {{9, 45}, false},
        {{111, 45}, false}, {{60, 19}, false}, {{60, 71}, false}, {{-1, -1}, false},  // no cursor known
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contains(a, c.p), c.inside) << c.p.x << "," << c.p.y;
}

// Every case is checked in both argument orders. Areas that only touch have no intersection. An
// empty area, with zero width, adds nothing to a union, and the union of two empty areas is empty.
TEST(AreaGeometry, IntersectAndUnite) {
    const Area a{0, 0, 100, 100};
    struct Case {
        const char* what;
        Area b;
        std::optional<Area> common;
        Area both;
    } cases[] = {
        {"overlap", {50, 60, 100, 100}, Area{50, 60, 50, 40}, {0, 0, 150, 160}},
        {"inside", {10, 10, 20, 20}, Area{10, 10, 20, 20}, {0, 0, 100, 100}},
        {"touching edges share nothing", {100, 0, 10, 10}, std::nullopt, {0, 0, 110, 100}},
        {"apart, to the upper left", {-50, -40, 10, 10}, std::nullopt, {-50, -40, 150, 140}},
        {"empty adds nothing", {500, 500, 0, 10}, std::nullopt, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Intersect(a, c.b), c.common);
        EXPECT_EQ(Intersect(c.b, a), c.common);
        EXPECT_EQ(Unite(a, c.b), c.both);
        EXPECT_EQ(Unite(c.b, a), c.both);
    }
    EXPECT_EQ(Unite(Area{}, Area{}), Area{});
}

// Exact halves round downwards: 4 goes to 0, -4 to -8, 12 to 8 and -12 to -16. Anything past the
// half goes to the farther multiple, so 5 goes to 8 and -5 to -8.
TEST(AreaGeometry, RoundTo8GoesToTheNearestMultiple) {
    struct Case {
        int32_t v, rounded;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {5, 8}, {12, 8}, {13, 16}, {-3, 0}, {-4, -8}, {-5, -8}, {-12, -16}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundTo8(c.v), c.rounded) << c.v;
}

}  // namespace
}  // namespace slidora::framecap

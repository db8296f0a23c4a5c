#pragma once

#include <cstdint>
#include <optional>

namespace slidora::framecap {

struct Area {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Area&) const = default;
};

struct Point {
    int32_t x = -1;
    int32_t y = -1;
};

// Edges count as inside: a cursor on the area's right or bottom edge still belongs to it.
bool Contains(const Area& a, const Point& p);
// The common part of two areas; empty when they do not overlap.
std::optional<Area> Intersect(const Area& a, const Area& b);
// The smallest area holding both; an empty area adds nothing.
Area Unite(const Area& a, const Area& b);
// The nearest multiple of 8, negative values included; a remainder of 4 rounds down.
int32_t RoundTo8(int32_t v);

// Rounds a size to the nearest multiple of r; an exact half rounds down.
int32_t RoundToMultiple(int32_t size, uint32_t r);

// Clips the requested rectangle (left, top, right, bottom) to the desktop and rounds its size. Rounding
// may make the area reach past the clipped rectangle. Empty when a side is 1 pixel or less.
std::optional<Area> CaptureArea(int32_t left, int32_t top, int32_t right, int32_t bottom, const Area& desktop,
                                uint32_t roundFrameSize);

}  // namespace slidora::framecap

/*
 * Rectangle arithmetic for choosing a capture region. CaptureArea clips a requested rectangle to
 * the desktop and rounds its size with RoundToMultiple. The other functions test points against
 * areas, intersect or unite areas, and round single coordinates to multiples of 8.
 */
#include "area.h"

#include <algorithm>

namespace slidora::framecap {

int32_t RoundToMultiple(int32_t size, uint32_t r) {
    if (r <= 1 || size <= 0)
        return size;
    const int32_t R = int32_t(r);
    const int32_t q = size / R;
    // Rounds to the nearest multiple by comparing the remainder with R/2. For R=8: 13 gives q=1
    // and remainder 5>4, so 16; 12 has remainder 4, not above 4, so 8; 3 rounds to 0.
    return size % R > R / 2 ? R * (q + 1) : R * q;
}

std::optional<Area> CaptureArea(int32_t left, int32_t top, int32_t right, int32_t bottom, const Area& desktop,
                                uint32_t roundFrameSize) {
    // The edges are computed in 64 bits so that desktop.x + desktop.width cannot overflow int32.
    const int64_t l = std::max<int64_t>(left, desktop.x);
    const int64_t t = std::max<int64_t>(top, desktop.y);
    const int64_t r = std::min<int64_t>(right, int64_t(desktop.x) + desktop.width);
    const int64_t b = std::min<int64_t>(bottom, int64_t(desktop.y) + desktop.height);
    if (r - l <= 1 || b - t <= 1)
        return std::nullopt;
    Area a{int32_t(l), int32_t(t), RoundToMultiple(int32_t(r - l), roundFrameSize),
           RoundToMultiple(int32_t(b - t), roundFrameSize)};
    // Rounding can shrink a side to 0 (a 3-pixel side with r=8), so the check is repeated after
    // rounding.
    if (a.width <= 1 || a.height <= 1)
        return std::nullopt;
    return a;
}

bool Contains(const Area& a, const Point& p) {
    return p.x >= a.x && p.x <= a.x + a.width && p.y >= a.y && p.y <= a.y + a.height;
}

std::optional<Area> Intersect(const Area& a, const Area& b) {
    const int32_t l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int32_t r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
    if (r <= l || btm <= t)
        return std::nullopt;
    return Area{l, t, r - l, btm - t};
}

Area Unite(const Area& a, const Area& b) {
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int32_t l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    const int32_t r = std::max(a.x + a.width, b.x + b.width), btm = std::max(a.y + a.height, b.y + b.height);
    return {l, t, r - l, btm - t};
}

int32_t RoundTo8(int32_t v) {
    // The remainder is folded into 0..7 even for negative v: -3 gives (-3+8)%8=5, which rounds up
    // to 0, and -4 gives 4, which rounds down to -8.
    const int32_t remainder = (v % 8 + 8) % 8;
    return remainder < 5 ? v - remainder : v - remainder + 8;
}

}  // namespace slidora::framecap

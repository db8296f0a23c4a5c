#include "area.h"

#include <algorithm>

namespace slidora::framecap {

int32_t RoundToMultiple(int32_t size, uint32_t r) {
    if (r <= 1 || size <= 0)
        return size;
    const int32_t R = int32_t(r);
    const int32_t q = size / R;
    return size % R > R / 2 ? R * (q + 1) : R * q;
}

std::optional<Area> CaptureArea(int32_t left, int32_t top, int32_t right, int32_t bottom, const Area& desktop,
                                uint32_t roundFrameSize) {
    const int64_t l = std::max<int64_t>(left, desktop.x);
    const int64_t t = std::max<int64_t>(top, desktop.y);
    const int64_t r = std::min<int64_t>(right, int64_t(desktop.x) + desktop.width);
    const int64_t b = std::min<int64_t>(bottom, int64_t(desktop.y) + desktop.height);
    if (r - l <= 1 || b - t <= 1)
        return std::nullopt;
    Area a{int32_t(l), int32_t(t), RoundToMultiple(int32_t(r - l), roundFrameSize),
           RoundToMultiple(int32_t(b - t), roundFrameSize)};
    if (a.width <= 1 || a.height <= 1)
        return std::nullopt;
    return a;
}

}  // namespace slidora::framecap

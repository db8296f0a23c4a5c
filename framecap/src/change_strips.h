#pragma once

// Capture mode 1's change check: a column and a row through the cursor (or the area's centre), grabbed
// each frame and compared with the copies taken the frame before.

#include <cstdint>
#include <vector>

#include "area.h"
#include "frame.h"

namespace slidora::framecap {

struct ChangeStrips {
    // Narrow strips where pixels are wide: the grab stays cheap at 32 bits.
    ChangeStrips(const Frame& frame, const Area& area)
        : width(frame.bitCount() == 32 ? 2 : 8),
          column(area.x + area.width / 2),
          row(area.y + area.height / 2) {
        shapeFor(frame, area);
    }

    // A column the area's height and a row its width, in the frame's format.
    void shapeFor(const Frame& frame, const Area& area) {
        const std::vector<GrabRgbQuad> colours(frame.colours(),
                                               frame.colours() + frame.info()->bmiHeader.biClrUsed);
        newColumn = Frame(width, area.height, frame.bitCount(), colours);
        refColumn = newColumn;
        newRow = Frame(area.width, width, frame.bitCount(), colours);
        refRow = newRow;
    }

    int32_t width;
    Frame newColumn, refColumn, newRow, refRow;
    int32_t column;
    int32_t row;
};

}  // namespace slidora::framecap

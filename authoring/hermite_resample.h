#pragma once

#include <QImage>

namespace slidora {

// Resamples an image to width x height with a Hermite filter (cubic, support 1, widened when shrinking).
// A uniform picture stays exactly uniform, so a plain transparent-colour frame keeps its colour.
// Returns a Format_RGB32 image; a null or empty source gives a black image of the requested size.
QImage HermiteResample(const QImage& source, int width, int height);

}  // namespace slidora

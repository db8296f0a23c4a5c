/*
 * Resamples an image in two separable passes with a Hermite kernel. MakeTaps precomputes, for each
 * destination column or row, a first source index and a run of weights normalised to sum 1.
 * HermiteResample applies the column taps along every source row into a float buffer of width ×
 * source height. It then applies the row taps down that buffer, rounding each channel into an
 * RGB32 pixel.
 */
#include "hermite_resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace slidora {
namespace {

// Gives 1 at 0 and falls smoothly to 0 at |x| = 1. For example, x = 0.5 gives (1 − 3) × 0.25 + 1 =
// 0.5.
double Hermite(double x) {
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}

// The source taps and normalised weights of one destination sample.
struct Taps {
    // Source index that the first weight applies to; the weights cover consecutive samples from
    // there.
    int first = 0;
    std::vector<double> weights;
};

std::vector<Taps> MakeTaps(int srcSize, int dstSize) {
    std::vector<Taps> taps(dstSize);
    const double scale = double(dstSize) / srcSize;
    // When shrinking, the kernel widens so every source sample contributes.
    const double width = scale < 1.0 ? 1.0 / scale : 1.0;
    for (int i = 0; i < dstSize; ++i) {
        // Maps the destination pixel's centre into source coordinates. Shrinking 4 samples to 2
        // (scale 0.5, width 2) gives centres 0.5 and 2.5.
        const double centre = (i + 0.5) / scale - 0.5;
        // floor + 1 and ceil − 1 keep only samples strictly inside the kernel's support. Centre
        // 0.5 with width 2 gives −1..2, which clamps to 0..2 with weights 0.84375, 0.84375 and
        // 0.15625.
        int left = int(std::floor(centre - width)) + 1;
        int right = int(std::ceil(centre + width)) - 1;
        left = std::max(left, 0);
        right = std::min(right, srcSize - 1);
        Taps& t = taps[i];
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double w = Hermite((j - centre) / width);
            t.weights.push_back(w);
            sum += w;
        }
        if (t.weights.empty() || sum <= 0.0) {
            // Degenerate neighbourhood: take the nearest sample.
            t.first = std::clamp(int(std::lround(centre)), 0, srcSize - 1);
            t.weights.assign(1, 1.0);
            continue;
        }
        t.first = left;
        // Normalising makes each destination sample a weighted average. This keeps a uniform
        // source uniform and makes up for taps cut off at the edges.
        for (double& w : t.weights)
            w /= sum;
    }
    return taps;
}

}  // namespace

QImage HermiteResample(const QImage& source, int width, int height) {
    QImage out(width, height, QImage::Format_RGB32);
    // A non-positive size returns the image as constructed, without filling it.
    if (width <= 0 || height <= 0)
        return out;
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) {
        out.fill(Qt::black);
        return out;
    }
    // A single 32-bit layout lets source rows be read directly as QRgb values.
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    const int sw = src.width();
    const int sh = src.height();
    const std::vector<Taps> xTaps = MakeTaps(sw, width);
    const std::vector<Taps> yTaps = MakeTaps(sh, height);

    // Horizontal pass into a float buffer, then the vertical pass with rounding and clamping.
    std::vector<float> mid(size_t(width) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* dst = &mid[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            const Taps& t = xTaps[x];
            double r = 0, g = 0, b = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const QRgb p = row[t.first + int(k)];
                r += t.weights[k] * qRed(p);
                g += t.weights[k] * qGreen(p);
                b += t.weights[k] * qBlue(p);
            }
            dst[x * 3] = float(r);
            dst[x * 3 + 1] = float(g);
            dst[x * 3 + 2] = float(b);
        }
    }
    auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < height; ++y) {
        const Taps& t = yTaps[y];
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                // Reads row t.first + k, column x of the intermediate buffer.
                const float* p = &mid[(size_t(t.first + int(k)) * width + x) * 3];
                r += t.weights[k] * p[0];
                g += t.weights[k] * p[1];
                b += t.weights[k] * p[2];
            }
            row[x] = qRgb(channel(r), channel(g), channel(b));
        }
    }
    return out;
}

}  // namespace slidora

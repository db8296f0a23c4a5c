// Draws the program's icon: make_icon OUTPUT_FOLDER writes slidora.svg and slidora-<size>.png for the
// desktop's icon sizes. One list of shapes feeds both, so the scalable and the pixel icons agree.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// The SVG's viewBox and the PNG scale both map from this square.
constexpr int kCanvas = 256;  // the shapes' coordinate space
// One PNG is written for each size.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct Shape {
    enum Kind { RoundRect, Ring, Polygon } kind;
    std::vector<double> v;  // RoundRect: x y w h radius; Ring: cx cy outer inner; Polygon: x y pairs
    // The colour strings go unchanged into SVG attributes and QColor; a null stroke draws no
    // outline.
    const char* fill;
    const char* stroke = nullptr;
    double strokeWidth = 0;
};

// A slide with a play sign, and a disc coming out of its corner.
const std::vector<Shape>& Shapes() {
    // Built once on first use and shared by both writers, which draw in list order, so later
    // shapes cover earlier ones.
    static const std::vector<Shape> shapes = {
        {Shape::RoundRect, {10, 30, 188, 132, 14}, "#2f6fb3", "#1d4a7a", 6},
        {Shape::RoundRect, {30, 50, 100, 14, 4}, "#ffffff"},
        {Shape::RoundRect, {30, 76, 70, 10, 4}, "#b9d3ee"},
        {Shape::Polygon, {34, 100, 34, 142, 70, 121}, "#f2c14e"},
        {Shape::Ring, {178, 178, 70, 11}, "#dfe4ea", "#4f5b66", 5},
        {Shape::Ring, {178, 178, 30, 11}, "#a7b3bf"},
        {Shape::Ring, {178, 178, 60, 48}, "#c9d7e6"},
    };
    return shapes;
}

QPainterPath PathOf(const Shape& s) {
    QPainterPath path;
    switch (s.kind) {
        case Shape::RoundRect:
            path.addRoundedRect(s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[4]);
            break;
        case Shape::Ring:
            // Even-odd filling leaves the inner circle open.
            path.setFillRule(Qt::OddEvenFill);
            // The same radius serves both axes, so each ellipse is a circle around the shared
            // centre.
            path.addEllipse(QPointF(s.v[0], s.v[1]), s.v[2], s.v[2]);
            path.addEllipse(QPointF(s.v[0], s.v[1]), s.v[3], s.v[3]);
            break;
        case Shape::Polygon:
            path.moveTo(s.v[0], s.v[1]);
            // Skips a trailing unpaired value; e.g. six values give the start (34,100) and then
            // lines to (34,142) and (70,121).
            for (std::size_t i = 2; i + 1 < s.v.size(); i += 2) {
                path.lineTo(s.v[i], s.v[i + 1]);
            }
            path.closeSubpath();
            break;
    }
    return path;
}

std::string Number(double value) {
    char text[32];
    // %g drops trailing zeros, so 14 prints as 14 and 2.5 as 2.5.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string SvgOf(const Shape& s) {
    std::string paint = std::string(" fill=\"") + s.fill + "\"";
    if (s.stroke != nullptr) {
        paint += std::string(" stroke=\"") + s.stroke + "\" stroke-width=\"" + Number(s.strokeWidth) + "\"";
    }
    const auto& v = s.v;
    switch (s.kind) {
        case Shape::RoundRect:
            return "<rect x=\"" + Number(v[0]) + "\" y=\"" + Number(v[1]) + "\" width=\"" + Number(v[2]) +
                   "\" height=\"" + Number(v[3]) + "\" rx=\"" + Number(v[4]) + "\"" + paint + "/>";
        case Shape::Ring: {
            // Draws a circle as two half arcs, from its leftmost point to its rightmost and back,
            // because a single SVG arc that ends where it starts draws nothing; e.g. r 11 around
            // (178,178) starts at M167,178 and goes 22 across.
            auto circle = [&](double r) {
                return "M" + Number(v[0] - r) + "," + Number(v[1]) + "a" + Number(r) + "," + Number(r) +
                       " 0 1,0 " + Number(2 * r) + ",0a" + Number(r) + "," + Number(r) + " 0 1,0 " +
                       Number(-2 * r) + ",0z";
            };
            // Both circles go into one path with evenodd, the same rule PathOf uses, so the SVG
            // and PNG rings agree.
            return "<path fill-rule=\"evenodd\" d=\"" + circle(v[2]) + circle(v[3]) + "\"" + paint + "/>";
        }
        case Shape::Polygon: {
            std::string points;
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
                points += (i == 0 ? "" : " ") + Number(v[i]) + "," + Number(v[i + 1]);
            }
            return "<polygon points=\"" + points + "\"" + paint + "/>";
        }
    }
    // Not reached for the three kinds; it gives every path a return value.
    return {};
}

bool WriteSvg(const std::string& file) {
    std::ofstream out(file);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kCanvas << "\" height=\"" << kCanvas
        << "\" viewBox=\"0 0 " << kCanvas << " " << kCanvas << "\">\n";
    for (const Shape& s : Shapes()) {
        out << "  " << SvgOf(s) << "\n";
    }
    out << "</svg>\n";
    // The stream's state after the closing tag shows whether any write failed, including a failed
    // open.
    return static_cast<bool>(out);
}

bool WritePng(const std::string& file, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 256-unit shapes onto the image; e.g. size 16 gives a factor of 0.0625, so a stroke
    // of 6 becomes 0.375 pixels.
    painter.scale(static_cast<double>(size) / kCanvas, static_cast<double>(size) / kCanvas);
    for (const Shape& s : Shapes()) {
        painter.setBrush(QColor(QString::fromLatin1(s.fill)));
        painter.setPen(s.stroke != nullptr ? QPen(QColor(QString::fromLatin1(s.stroke)), s.strokeWidth)
                                           : QPen(Qt::NoPen));
        painter.drawPath(PathOf(s));
    }
    // The painter is ended before the image is saved, so drawing is complete.
    painter.end();
    return image.save(QString::fromStdString(file), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        // Exits with 2 for wrong usage and with 1 when writing fails.
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = WriteSvg(folder + "/slidora.svg");
    for (int size : kSizes) {
        // WritePng runs before && ok, so one failure does not skip the remaining sizes.
        ok = WritePng(folder + "/slidora-" + std::to_string(size) + ".png", size) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "make_icon: cannot write the icons into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}

/*
 * Draws the menu sub-picture images. Each image starts from the plain picture resampled to the
 * video frame size. It then gets one-pixel outlines without antialiasing, in the highlight or
 * select colour: entry frames on the cover, or previous/next arrows on the slide menus. The result
 * is saved as PNG in the work tree's temp folder. MakeMenuVideo instead passes a separate cover
 * picture, unresampled, to the caller's converter to make the menu video.
 */
#include "menu_pictures.h"

#include <stdexcept>

#include <QPainter>
#include <QPen>

#include "hermite_resample.h"
#include "write_failure.h"

namespace slidora {
namespace {

// Throws a runtime_error naming the path when Qt cannot read the file.
QImage LoadPicture(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromStdString(path)))
        throw std::runtime_error("Cannot load the picture " + path);
    return image;
}

// Written by the job's own writer, so that a failed write says why.
void SavePicture(const QImage& image, const std::string& path) {
    WritePicture(image, "PNG", path);
}

// A pen of width 1 without antialiasing, so the sub-picture keeps exactly two colours.
struct Canvas {
    // The painter stays active on image for the Canvas's lifetime, so drawing is finished once the
    // Canvas goes out of scope.
    explicit Canvas(QImage& image, const QColor& colour) : painter(&image) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colour);
        pen.setWidth(1);
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
    }
    // Draws a line between each pair of consecutive points and skips zero-length steps, so the
    // first point draws nothing. Callers close a shape by repeating its first point.
    void polygon(std::initializer_list<QPoint> points) {
        QPoint from = *points.begin();
        for (const QPoint& to : points) {
            if (to != from)
                painter.drawLine(from, to);
            from = to;
        }
    }
    QPainter painter;
};

void DrawCover(AuthoringJob& job, const MenuLayout& layout, const QColor& colour, const std::string& stem) {
    job.view.reportStatus("Creating menu picture");
    QImage picture = LoadPlainFrame(job.settings.video, layout);
    for (int k = 1; k <= layout.entryCount; ++k) {
        // Entries stack downward by entrySpacing: with the defaults, entry 1 spans (110, 50)-(360,
        // 90) and entry 2 would start at top 120.
        const int top = layout.entryTop + layout.entrySpacing * (k - 1);
        DrawEntryFrame(picture, layout.entryLeft, top, layout.entryLeft + layout.entryWidth,
                       top + layout.entryHeight, colour);
    }
    SavePicture(picture, MenuPicturePath(job.tree, stem));
}

void DrawSlideArrows(AuthoringJob& job, const MenuLayout& layout, const QColor& colour, bool withNext,
                     const std::string& stem) {
    QImage picture = LoadPlainFrame(job.settings.video, layout);
    DrawPreviousArrow(picture, 30, 400, 60, 430, colour);
    if (withNext)
        DrawNextArrow(picture, 660, 400, 690, 430, colour);
    SavePicture(picture, MenuPicturePath(job.tree, stem));
}

void DrawSlides(AuthoringJob& job, const MenuLayout& layout, const QColor& colour, const std::string& kind) {
    // A single slide gets only menu 1, without a next arrow. Otherwise two menus are drawn, both
    // with both arrows.
    if (job.slides.size() == 1) {
        DrawSlideArrows(job, layout, colour, false, "slideshowmenu1-" + kind);
        return;
    }
    DrawSlideArrows(job, layout, colour, true, "slideshowmenu1-" + kind);
    DrawSlideArrows(job, layout, colour, true, "slideshowmenu2-" + kind);
}

}  // namespace

MenuLayout PrepareMenuLayout(const JobSettings& settings) {
    MenuLayout layout;
    // The folder is joined without a separator, so ProgramFolder must already end with one.
    layout.plainPicture = settings.ProgramFolder + "temp/background.bmp";
    return layout;
}

QImage LoadPlainFrame(const VideoFormat& format, const MenuLayout& layout) {
    const QImage plain = LoadPicture(layout.plainPicture);
    return HermiteResample(plain, format.FrameWidth, format.FrameHeight);
}

void DrawEntryFrame(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
    Canvas canvas(image, colour);
    // Draws the rectangle itself, then one pixel outside it and one inside. Left 110 therefore
    // covers columns 109, 110 and 111.
    for (int grow : {0, 1, -1}) {
        const int l = left - grow, t = top - grow, r = right + grow, b = bottom + grow;
        canvas.polygon({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
    }
}

void DrawPreviousArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
    // Integer midpoint: top 400 and bottom 430 give 415.
    const int middle = (top + bottom) / 2;
    Canvas canvas(image, colour);
    canvas.polygon({{left, middle}, {right, top}, {right, bottom}, {left, middle}});
    // The same triangle inset by one pixel thickens the outline to two pixels.
    canvas.polygon({{left + 1, middle}, {right - 1, top + 1}, {right - 1, bottom - 1}, {left + 1, middle}});
}

void DrawNextArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
    const int middle = (top + bottom) / 2;
    Canvas canvas(image, colour);
    canvas.polygon({{left, top}, {right, middle}, {left, bottom}, {left, top}});
    canvas.polygon({{left + 1, top + 1}, {right - 1, middle}, {left + 1, bottom - 1}, {left + 1, top + 1}});
}

std::string MenuPicturePath(const WorkTree& tree, const std::string& stem) {
    return tree.temp + "/" + stem + ".png";
}

void DrawCoverHighlight(AuthoringJob& job, const MenuLayout& layout) {
    DrawCover(job, layout, kHighlightColour, "rootmenu-highlight");
}

void DrawCoverSelect(AuthoringJob& job, const MenuLayout& layout) {
    DrawCover(job, layout, kSelectColour, "rootmenu-select");
}

void DrawSlideHighlights(AuthoringJob& job, const MenuLayout& layout) {
    DrawSlides(job, layout, kHighlightColour, "highlight");
}

void DrawSlideSelects(AuthoringJob& job, const MenuLayout& layout) {
    DrawSlides(job, layout, kSelectColour, "select");
}

void MakeMenuVideo(AuthoringJob& job, const MenuStillConverter& convertMenuStill) {
    job.view.reportStatus("Creating menu picture");
    // This picture is passed on as loaded, without resampling to the frame size.
    const QImage cover = LoadPicture(job.settings.ProgramFolder + "temp/backgroundp.bmp");
    const std::string menuVideoFile = job.tree.file("m0.mpg");
    job.view.reportStatus("Creating menu mpeg " + menuVideoFile);
    convertMenuStill(cover, menuVideoFile);
}

}  // namespace slidora

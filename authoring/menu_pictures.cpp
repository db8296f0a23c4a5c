#include "menu_pictures.h"

#include <stdexcept>

#include <QPainter>
#include <QPen>

#include "hermite_resample.h"

namespace slidora {
namespace {

QImage LoadPicture(const std::string& path) {
    QImage image;
    if (!image.load(QString::fromStdString(path)))
        throw std::runtime_error("Cannot load the picture " + path);
    return image;
}

void SavePicture(const QImage& image, const std::string& path) {
    if (!image.save(QString::fromStdString(path), "PNG"))
        throw std::runtime_error("Cannot save the picture " + path);
}

// A pen of width 1 without antialiasing, so the sub-picture keeps exactly two colours.
struct Canvas {
    explicit Canvas(QImage& image, const QColor& colour) : painter(&image) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colour);
        pen.setWidth(1);
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
    }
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

void DrawCover(JobContext& ctx, const MenuLayout& layout, const QColor& colour, const std::string& stem) {
    ctx.view.reportStatus("Creating menu picture");
    LoadPlainFrame(ctx, layout);
    for (int k = 1; k <= layout.entryCount; ++k) {
        const int top = layout.entryTop + layout.entrySpacing * (k - 1);
        DrawEntryFrame(ctx.ImageEnView1, layout.entryLeft, top, layout.entryLeft + layout.entryWidth,
                       top + layout.entryHeight, colour);
    }
    SavePicture(ctx.ImageEnView1, MenuPicturePath(ctx.settings, stem));
}

void DrawSlideArrows(JobContext& ctx, const MenuLayout& layout, const QColor& colour, bool withNext,
                     const std::string& stem) {
    LoadPlainFrame(ctx, layout);
    DrawPreviousArrow(ctx.ImageEnView1, 30, 400, 60, 430, colour);
    if (withNext)
        DrawNextArrow(ctx.ImageEnView1, 660, 400, 690, 430, colour);
    SavePicture(ctx.ImageEnView1, MenuPicturePath(ctx.settings, stem));
}

void DrawSlides(JobContext& ctx, const MenuLayout& layout, const QColor& colour, const std::string& kind) {
    if (ctx.ImageEnMView2.size() == 1) {
        DrawSlideArrows(ctx, layout, colour, false, "slideshowmenu1-" + kind);
        return;
    }
    DrawSlideArrows(ctx, layout, colour, true, "slideshowmenu1-" + kind);
    DrawSlideArrows(ctx, layout, colour, true, "slideshowmenu2-" + kind);
}

}  // namespace

MenuLayout PrepareMenuLayout(const JobSettings& settings) {
    MenuLayout layout;
    layout.plainPicture = settings.ProgramFolder + "temp/background.bmp";
    return layout;
}

void LoadPlainFrame(JobContext& ctx, const MenuLayout& layout) {
    const QImage plain = LoadPicture(layout.plainPicture);
    ctx.ImageEnView1 = HermiteResample(plain, ctx.settings.FrameWidth, ctx.settings.FrameHeight);
}

void DrawEntryFrame(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
    Canvas canvas(image, colour);
    for (int grow : {0, 1, -1}) {
        const int l = left - grow, t = top - grow, r = right + grow, b = bottom + grow;
        canvas.polygon({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
    }
}

void DrawPreviousArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
    const int middle = (top + bottom) / 2;
    Canvas canvas(image, colour);
    canvas.polygon({{left, middle}, {right, top}, {right, bottom}, {left, middle}});
    canvas.polygon({{left + 1, middle}, {right - 1, top + 1}, {right - 1, bottom - 1}, {left + 1, middle}});
}

void DrawNextArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour) {
    const int middle = (top + bottom) / 2;
    Canvas canvas(image, colour);
    canvas.polygon({{left, top}, {right, middle}, {left, bottom}, {left, top}});
    canvas.polygon({{left + 1, top + 1}, {right - 1, middle}, {left + 1, bottom - 1}, {left + 1, top + 1}});
}

std::string MenuPicturePath(const JobSettings& settings, const std::string& stem) {
    return settings.WorkDir + "temp/" + stem + ".png";
}

void DrawCoverHighlight(JobContext& ctx, const MenuLayout& layout) {
    DrawCover(ctx, layout, kHighlightColour, "rootmenu-highlight");
}

void DrawCoverSelect(JobContext& ctx, const MenuLayout& layout) {
    DrawCover(ctx, layout, kSelectColour, "rootmenu-select");
}

void DrawSlideHighlights(JobContext& ctx, const MenuLayout& layout) {
    DrawSlides(ctx, layout, kHighlightColour, "highlight");
}

void DrawSlideSelects(JobContext& ctx, const MenuLayout& layout) {
    DrawSlides(ctx, layout, kSelectColour, "select");
}

void MakeMenuVideo(JobContext& ctx, const std::function<void(JobContext&)>& convertMenuStill) {
    ctx.view.reportStatus("Creating menu picture");
    ctx.ImageEnView1 = LoadPicture(ctx.settings.ProgramFolder + "temp/backgroundp.bmp");
    ctx.settings.MenuVideoFile = ctx.settings.WorkDir + "m0.mpg";
    ctx.view.reportStatus("Creating menu mpeg " + ctx.settings.MenuVideoFile);
    ctx.settings.MenuStillPending = true;
    convertMenuStill(ctx);
}

}  // namespace slidora

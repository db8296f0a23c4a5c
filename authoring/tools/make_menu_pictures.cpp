// Draws the two pictures the menus start from:
//   background.bmp  - the plain picture, filled with the colour the sub-picture scripts declare transparent;
//   backgroundp.bmp - the cover of the disc, with the "Play" label inside the cover button's box.
// Usage: slidora_make_menu_pictures OUTPUT_FOLDER
#include <cstdio>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Big enough for PAL; NTSC menus use its top 480 rows, so everything that matters lies above row 432.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
// The cover button's box; the menu's highlight outline is drawn just around it.
const QRect kButtonBox(QPoint(110, 50), QPoint(360, 90));

QImage PlainPicture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(1, 1, 1));
    return image;
}

// A small slide drawn at an angle: a white card with a title bar and bullet lines.
void DrawSlideCard(QPainter& p, QPointF centre, qreal angle, const QColor& accent) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    const QRectF card(-90, -62, 180, 124);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(card.translated(6, 8), 6, 6);
    p.setBrush(QColor(232, 232, 226));
    p.drawRoundedRect(card, 6, 6);
    p.setBrush(accent);
    p.drawRect(QRectF(card.left() + 12, card.top() + 14, 110, 14));
    p.setBrush(QColor(120, 124, 140));
    for (int i = 0; i < 4; ++i) {
        p.drawEllipse(QPointF(card.left() + 18, card.top() + 46 + i * 18), 3, 3);
        p.drawRect(QRectF(card.left() + 28, card.top() + 43 + i * 18, 120 - i * 17, 6));
    }
    p.restore();
}

QImage CoverPicture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // Colours stay within broadcast-safe levels (no pure white, no fully saturated red).
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(16, 28, 72));
    sky.setColorAt(0.55, QColor(44, 24, 84));
    sky.setColorAt(1.0, QColor(20, 12, 40));
    p.fillRect(image.rect(), sky);

    QRadialGradient glow(QPointF(520, 300), 340);
    glow.setColorAt(0.0, QColor(120, 90, 200, 110));
    glow.setColorAt(1.0, QColor(120, 90, 200, 0));
    p.fillRect(image.rect(), glow);

    // Soft light beams across the cover.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        QPainterPath beam;
        const qreal x = 300 + i * 90;
        beam.moveTo(x, 0);
        beam.lineTo(x + 60, 0);
        beam.lineTo(x - 220, kHeight);
        beam.lineTo(x - 300, kHeight);
        beam.closeSubpath();
        p.setBrush(QColor(180, 170, 255, 14));
        p.drawPath(beam);
    }

    DrawSlideCard(p, QPointF(450, 325), -8, QColor(214, 120, 40));
    DrawSlideCard(p, QPointF(540, 295), 6, QColor(40, 140, 180));
    DrawSlideCard(p, QPointF(485, 352), -1, QColor(170, 60, 90));

    // Title and subtitle inside the title-safe area (left 72, bottom 432).
    QFont title("DejaVu Sans", 1, QFont::Bold);
    title.setPixelSize(50);
    p.setFont(title);
    p.setPen(QColor(20, 10, 40, 160));
    p.drawText(QRect(78, 163, 400, 70), Qt::AlignLeft | Qt::AlignVCenter, "Slide Show");
    p.setPen(QColor(235, 225, 200));
    p.drawText(QRect(76, 160, 400, 70), Qt::AlignLeft | Qt::AlignVCenter, "Slide Show");
    QFont subtitle("DejaVu Sans", 1, QFont::Normal);
    subtitle.setPixelSize(22);
    p.setFont(subtitle);
    p.setPen(QColor(200, 196, 225));
    p.drawText(QRect(78, 228, 360, 34), Qt::AlignLeft | Qt::AlignVCenter, "A presentation on DVD");
    p.setPen(QPen(QColor(214, 160, 60), 3));
    p.drawLine(QPointF(80, 272), QPointF(330, 272));

    // The "Play" button plate fills the box, leaving its 3-pixel outline to the menu highlight.
    const QRectF plate(QPointF(kButtonBox.left() + 4, kButtonBox.top() + 4),
                       QPointF(kButtonBox.right() - 3, kButtonBox.bottom() - 3));
    QLinearGradient plateFill(plate.topLeft(), plate.bottomLeft());
    plateFill.setColorAt(0.0, QColor(34, 120, 150));
    plateFill.setColorAt(1.0, QColor(18, 70, 100));
    p.setPen(QPen(QColor(150, 200, 220), 1.5));
    p.setBrush(plateFill);
    p.drawRoundedRect(plate, 8, 8);

    // A play triangle and the label, sized for a TV at viewing distance.
    QPainterPath triangle;
    const qreal cy = plate.center().y();
    triangle.moveTo(plate.left() + 76, cy - 11);
    triangle.lineTo(plate.left() + 96, cy);
    triangle.lineTo(plate.left() + 76, cy + 11);
    triangle.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 230));
    p.drawPath(triangle);
    QFont label("DejaVu Sans", 1, QFont::Bold);
    label.setPixelSize(26);
    p.setFont(label);
    p.setPen(QColor(235, 235, 230));
    p.drawText(QRectF(plate.left() + 106, plate.top(), 120, plate.height()), Qt::AlignLeft | Qt::AlignVCenter,
               "Play");
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Text needs a font database, and a build machine has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    if (!PlainPicture().save(folder.filePath("background.bmp"), "BMP") ||
        !CoverPicture().save(folder.filePath("backgroundp.bmp"), "BMP")) {
        std::fprintf(stderr, "cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

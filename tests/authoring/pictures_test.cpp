// The menu pictures: sizes, colours, the drawn outlines and arrows, the shipped pictures and the resampler.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "authoring_fixture.h"
#include "hermite_resample.h"
#include "menu_pictures.h"

namespace slidora {
namespace {

namespace fs = std::filesystem;
using test::Job;
using test::TempFolder;

// Colour the pictures leave undrawn. It is the same value the sub-picture scripts declare as
// transparent="010101". qRgb gives it full alpha, so it compares equal to pixels whose alpha has
// been forced on.
const QRgb kClear = qRgb(1, 1, 1);

// Converts to RGB32 so every picture is read in one pixel format. A file that cannot be read gives
// a null image, whose size then fails the size assertions.
QImage Load(const std::string& path) {
    QImage image(QString::fromStdString(path));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Gathers every distinct colour in the image. Alpha is forced to 0xff so that an image with an
// alpha channel and one without compare alike.
std::set<QRgb> Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

// One pixel to probe: drawn means it must carry the outline colour, otherwise it must stay kClear.
struct PixelCheck {
    int x, y;
    bool drawn;
};

// The cover outline is three pixels thick around (110, 50)-(360, 90), the inside stays clear.
const PixelCheck kCoverPixels[] = {{110, 50, true},  {360, 90, true},  {109, 49, true},  {361, 91, true},
                                   {111, 51, true},  {359, 89, true},  {235, 49, true},  {235, 91, true},
                                   {108, 70, false}, {112, 70, false}, {235, 70, false}, {362, 70, false},
                                   {235, 47, false}, {235, 93, false}, {235, 52, false}};

// "previous": a left-pointing triangle with its tip at (30, 415) and its back at x 60; "next" mirrored.
const PixelCheck kPreviousPixels[] = {{30, 415, true},  {31, 415, true},  {60, 400, true},  {60, 430, true},
                                      {60, 415, true},  {59, 415, true},  {45, 415, false}, {29, 415, false},
                                      {61, 415, false}, {40, 400, false}, {45, 399, false}};
// The mirror of kPreviousPixels about the 720-wide frame, x' = 720 - x: tip 30 becomes 690, back
// 60 becomes 660, and the outside probe 29 becomes 691.
const PixelCheck kNextPixels[] = {{690, 415, true},  {689, 415, true}, {660, 400, true},  {660, 430, true},
                                  {660, 415, true},  {661, 415, true}, {675, 415, false}, {691, 415, false},
                                  {659, 415, false}, {680, 400, false}};

// Checks each probe against the outline colour or kClear. It streams the coordinates so a failure
// names the pixel.
void ExpectPixels(const QImage& image, const PixelCheck* begin, const PixelCheck* end, QRgb colour) {
    for (const PixelCheck* p = begin; p != end; ++p)
        EXPECT_EQ(image.pixel(p->x, p->y) | 0xff000000u, p->drawn ? colour : kClear)
            << "pixel (" << p->x << ", " << p->y << ")";
}

// A TV standard name, the frame height expected for it, and how many slides the job holds.
struct PictureCase {
    const char* standard;
    int height;
    int slides;
};

TEST(MenuPictures, DrawnInFrameSizeWithTwoColours) {
    // Covers zero, one and several slides in both standards. The width is 720 in every case, and
    // only the height follows the standard.
    const PictureCase cases[] = {
        {"NTSC", 480, 0}, {"NTSC", 480, 1}, {"NTSC", 480, 3}, {"PAL", 576, 1}, {"PAL", 576, 3}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + ", slides: " + std::to_string(c.slides));
        // A fresh folder per case, so pictures left by an earlier case cannot satisfy the
        // existence checks below, such as a stray slideshowmenu2 for the single-slide case.
        TempFolder root("pictures");
        Job job(root.path(), test::ProgramFolder(), c.standard);
        job.addSlides(std::vector<std::string>(c.slides, "x.mpg"));
        // One layout is computed from the settings and handed to all four drawing calls.
        const MenuLayout layout = PrepareMenuLayout(job.settings);
        DrawCoverHighlight(job.authoring, layout);
        DrawCoverSelect(job.authoring, layout);
        DrawSlideHighlights(job.authoring, layout);
        DrawSlideSelects(job.authoring, layout);

        const std::string temp = root.path() + "/temp/";
        for (const char* kind : {"highlight", "select"}) {
            // Highlight pictures are drawn in red and select pictures in yellow. Each is checked
            // separately against the same probes.
            const QRgb colour = std::string(kind) == "highlight" ? qRgb(255, 0, 0) : qRgb(255, 255, 0);
            const QImage cover = Load(temp + "rootmenu-" + kind + ".png");
            ASSERT_EQ(cover.size(), QSize(720, c.height));
            // Exactly two colours: the background and the outline, with no blended edge pixels in
            // between.
            EXPECT_EQ(Colours(cover), (std::set<QRgb>{kClear, colour}));
            ExpectPixels(cover, std::begin(kCoverPixels), std::end(kCoverPixels), colour);

            const QImage slide1 = Load(temp + "slideshowmenu1-" + kind + ".png");
            ASSERT_EQ(slide1.size(), QSize(720, c.height));
            EXPECT_EQ(Colours(slide1), (std::set<QRgb>{kClear, colour}));
            ExpectPixels(slide1, std::begin(kPreviousPixels), std::end(kPreviousPixels), colour);
            // With exactly one slide only the "previous" arrow is drawn and no second picture is
            // written. Any other count, zero included, draws both arrows and a second picture
            // identical to the first.
            const bool single = c.slides == 1;
            if (single) {
                for (const PixelCheck& p : kNextPixels)
                    EXPECT_EQ(slide1.pixel(p.x, p.y) | 0xff000000u, kClear);
                EXPECT_FALSE(fs::exists(temp + "slideshowmenu2-" + kind + ".png"));
            } else {
                ExpectPixels(slide1, std::begin(kNextPixels), std::end(kNextPixels), colour);
                EXPECT_EQ(Load(temp + "slideshowmenu2-" + kind + ".png"), slide1);
            }
        }
        // Four drawing calls ran, yet this status is expected exactly twice per case.
        EXPECT_EQ(std::count(job.view.statuses.begin(), job.view.statuses.end(), "Creating menu picture"), 2);
    }
}

TEST(MenuPictures, MissingPlainPictureOrUnwritableFolderThrows) {
    TempFolder root("missing");
    Job job(root.path(), test::ProgramFolder());
    // The layout is copied so the plain picture can be pointed at a file that does not exist.
    MenuLayout layout = PrepareMenuLayout(job.settings);
    layout.plainPicture = root.path() + "/none.bmp";
    EXPECT_THROW(DrawCoverHighlight(job.authoring, layout), std::runtime_error);

    // With the temp folder gone, the pictures cannot be written. The fresh layout restores the
    // default plain picture, so this throw comes from the missing folder.
    fs::remove_all(root.path() + "/temp");
    EXPECT_THROW(DrawSlideSelects(job.authoring, PrepareMenuLayout(job.settings)), std::runtime_error);
}

TEST(MenuPictures, MenuVideoGetsTheWholeCoverPicture) {
    TempFolder root("menuvideo");
    Job job(root.path(), test::ProgramFolder(), "NTSC");
    QSize handed;
    std::string menuVideo;
    // The callback stands in for the encoder: it only records the still and the file name it is
    // handed.
    MakeMenuVideo(job.authoring, [&](const QImage& still, const std::string& menuVideoFile) {
        handed = still.size();
        menuVideo = menuVideoFile;
    });
    // Unchanged, not resampled: the converter takes the top-left frame-size part itself.
    EXPECT_EQ(handed, QImage(QString::fromStdString(test::ProgramFolder() + "temp/backgroundp.bmp")).size());
    // The menu video is written as m0.mpg directly in the work folder.
    EXPECT_EQ(menuVideo, root.path() + "/m0.mpg");
    EXPECT_EQ(job.view.statuses, (std::vector<std::string>{"Creating menu picture",
                                                           "Creating menu mpeg " + root.path() + "/m0.mpg"}));
}

TEST(ShippedPictures, PlainIsTransparentColourAndCoverCarriesPlay) {
    // The plain picture must be at least 720x576, large enough for both standards, and hold only
    // kClear.
    const QImage plain = Load(test::ProgramFolder() + "temp/background.bmp");
    ASSERT_FALSE(plain.isNull());
    EXPECT_GE(plain.width(), 720);
    EXPECT_GE(plain.height(), 576);
    EXPECT_EQ(Colours(plain), std::set<QRgb>{kClear});

    const QImage cover = Load(test::ProgramFolder() + "temp/backgroundp.bmp");
    ASSERT_FALSE(cover.isNull());
    EXPECT_GE(cover.width(), 720);
    EXPECT_GE(cover.height(), 576);
    // The label: light glyph pixels on a dark plate, inside the button box and below the title-safe top
    // of both standards (row 58).
    int light = 0, dark = 0;
    // Rows 58 to 87 and columns 113 to 357 lie inside the cover box (110, 50)-(360, 90), clear of
    // its three-pixel outline.
    for (int y = 58; y < 88; ++y) {
        for (int x = 113; x < 358; ++x) {
            const int level = qGray(cover.pixel(x, y));
            // Comparisons add as 0 or 1. Grey above 200 counts as glyph, below 110 as plate, and
            // pixels between count as neither.
            light += level > 200;
            dark += level < 110;
        }
    }
    EXPECT_GT(light, 250);
    EXPECT_GT(dark, 3000);
    // The outline the highlight draws around the box must not hide the label: nothing light on it.
    for (int x = 109; x <= 361; ++x)
        EXPECT_LT(qGray(cover.pixel(x, 91)), 200) << x;
}

TEST(HermiteResample, KeepsUniformColourExactlyAndEdgesInPlace) {
    const QSize sizes[][2] = {
        {{640, 400}, {720, 480}}, {{800, 600}, {720, 576}}, {{720, 576}, {720, 480}}, {{7, 5}, {720, 576}}};
    for (const auto& s : sizes) {
        QImage plain(s[0], QImage::Format_RGB32);
        plain.fill(QColor(1, 1, 1));
        const QImage out = HermiteResample(plain, s[1].width(), s[1].height());
        EXPECT_EQ(out.size(), s[1]);
        EXPECT_EQ(Colours(out), std::set<QRgb>{kClear});
    }
    // A black left half and a white right half keep their sides; the blend stays near the middle.
    QImage halves(100, 10, QImage::Format_RGB32);
    halves.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 0));
    // Shrinking 100 columns to 37 maps the source edge at 50 to 50 * 37 / 100 = 18.5. Columns 17
    // to 19 may blend; everything left of them must be pure black and everything right of them
    // pure white.
    const QImage out = HermiteResample(halves, 37, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 37; ++x) {
            const int g = qGray(out.pixel(x, y));
            if (x < 17) {
                EXPECT_EQ(g, 0) << x;
            }
            if (x > 19) {
                EXPECT_EQ(g, 255) << x;
            }
        }
    }
}

}  // namespace
}  // namespace slidora

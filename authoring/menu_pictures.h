#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QImage>

#include "job_settings.h"
#include "job_view.h"
#include "stage_values.h"
#include "work_tree.h"

namespace slidora {

// Where the menu pictures come from and where the cover's entries lie.
struct MenuLayout {
    std::string plainPicture;  // ProgramFolder + "temp/background.bmp"
    int entryLeft = 110;
    int entryTop = 50;
    int entryWidth = 250;
    int entryHeight = 40;
    int entryCount = 1;  // cover entries drawn
    int entrySpacing = 70;
};

inline const QColor kHighlightColour(255, 0, 0);
inline const QColor kSelectColour(255, 255, 0);
// The colour the sub-picture scripts declare transparent; the plain picture is filled with it.
inline const QColor kTransparentColour(1, 1, 1);

MenuLayout PrepareMenuLayout(const JobSettings& settings);

// The plain picture brought to frame size. Throws when it cannot be read.
QImage LoadPlainFrame(const VideoFormat& format, const MenuLayout& layout);

// Outline three pixels thick around (left, top)-(right, bottom).
void DrawEntryFrame(QImage& image, int left, int top, int right, int bottom, const QColor& colour);
// Triangles outlined twice, pointing left and right.
void DrawPreviousArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour);
void DrawNextArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour);

// The picture files the steps write, in the tree's temp folder. spumux reads PNG only, so the stems stay
// and the extension is ".png".
std::string MenuPicturePath(const WorkTree& tree, const std::string& stem);

// Each throws when the plain picture cannot be loaded or a picture cannot be saved.
void DrawCoverHighlight(AuthoringJob& job, const MenuLayout& layout);
void DrawCoverSelect(AuthoringJob& job, const MenuLayout& layout);
void DrawSlideHighlights(AuthoringJob& job, const MenuLayout& layout);
void DrawSlideSelects(AuthoringJob& job, const MenuLayout& layout);

// Makes a menu video file from a still picture (the converter, or a stand-in in tests).
using MenuStillConverter = std::function<void(const QImage& still, const std::string& menuVideoFile)>;

// Hands the shipped cover picture to convertMenuStill to make the tree's "m0.mpg".
void MakeMenuVideo(AuthoringJob& job, const MenuStillConverter& convertMenuStill);

}  // namespace slidora

#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QImage>

#include "job_context.h"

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

// Loads the plain picture into ctx.ImageEnView1 and brings it to frame size. Throws when it cannot be read.
void LoadPlainFrame(JobContext& ctx, const MenuLayout& layout);

// Outline three pixels thick around (left, top)-(right, bottom).
void DrawEntryFrame(QImage& image, int left, int top, int right, int bottom, const QColor& colour);
// Triangles outlined twice, pointing left and right.
void DrawPreviousArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour);
void DrawNextArrow(QImage& image, int left, int top, int right, int bottom, const QColor& colour);

// The picture files the steps write, under WorkDir + "temp/". spumux reads PNG only, so the stems stay
// and the extension is ".png".
std::string MenuPicturePath(const JobSettings& settings, const std::string& stem);

// Each throws when the plain picture cannot be loaded or a picture cannot be saved.
void DrawCoverHighlight(JobContext& ctx, const MenuLayout& layout);
void DrawCoverSelect(JobContext& ctx, const MenuLayout& layout);
void DrawSlideHighlights(JobContext& ctx, const MenuLayout& layout);
void DrawSlideSelects(JobContext& ctx, const MenuLayout& layout);

// Loads the shipped cover picture into ctx.ImageEnView1 and has convertMenuStill make WorkDir + "m0.mpg".
void MakeMenuVideo(JobContext& ctx, const std::function<void(JobContext&)>& convertMenuStill);

}  // namespace slidora

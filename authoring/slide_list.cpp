#include "slide_list.h"

#include <algorithm>
#include <random>

#include "ffmpeg_decoder.h"

namespace slidora {
namespace {

int ThumbnailNumber() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 999)(generator);
}

}  // namespace

std::string MakeThumbnail(JobContext& ctx, const FfmpegDecoder& decoder, const std::string& segmentPath) {
    QImage picture = decoder.decodeFirstFrame(segmentPath);
    if (picture.isNull()) {
        picture = QImage(std::max(ctx.settings.FrameWidth, 1), std::max(ctx.settings.FrameHeight, 1),
                         QImage::Format_RGB32);
        picture.fill(Qt::black);
    }
    const std::string path = ctx.settings.WorkDir + "temppic/" + std::to_string(ThumbnailNumber()) + ".bmp";
    picture.save(QString::fromStdString(path), "BMP");  // a thumbnail nobody reads back may fail to save
    ctx.view.processEvents();
    return path;
}

bool BuildSlideList(JobContext& ctx, const ShowMessageFn& showMessage) {
    const std::string libFolder = ctx.settings.ProgramFolder + "Lib";
    FfmpegDecoder decoder;
    if (!decoder.load(libFolder)) {
        showMessage("Cannot load FFmpeg DLLs!" + libFolder);
        return false;
    }
    ctx.view.processEvents();
    for (const std::string& segment : ctx.ListBox2) {
        ctx.view.processEvents();
        const std::string thumbnailPath = MakeThumbnail(ctx, decoder, segment);
        SlideEntry entry;
        entry.fileName = thumbnailPath;
        QImage frame(QString::fromStdString(thumbnailPath));
        if (!frame.isNull())
            entry.thumbnail = frame.scaledToWidth(kSlideListThumbnailWidth, Qt::SmoothTransformation);
        entry.caption = segment;
        ctx.ImageEnMView2.push_back(std::move(entry));
    }
    return true;
}

}  // namespace slidora

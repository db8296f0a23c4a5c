/*
 * Builds the job's slide list from its recorded segments. BuildSlideList loads the FFmpeg decoder
 * from the program's Lib folder. Then, in segment order, it has MakeThumbnail save each segment's
 * first frame as a BMP in the thumbnails folder, and reads that file back to make the list entry.
 * Both functions pump job.view's events between steps so the view keeps responding.
 */
#include "slide_list.h"

#include <algorithm>
#include <random>

#include "ffmpeg_decoder.h"
#include "write_failure.h"

namespace slidora {
namespace {

int ThumbnailNumber() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 999)(generator);
}

}  // namespace

std::string MakeThumbnail(AuthoringJob& job, const FfmpegDecoder& decoder, const std::string& segmentPath) {
    QImage picture = decoder.decodeFirstFrame(segmentPath);
    if (picture.isNull()) {
        // Frame settings of zero or below still yield a picture of at least 1x1.
        picture = QImage(std::max(job.settings.video.FrameWidth, 1),
                         std::max(job.settings.video.FrameHeight, 1), QImage::Format_RGB32);
        picture.fill(Qt::black);
    }
    const std::string path = job.tree.thumbnails + "/" + std::to_string(ThumbnailNumber()) + ".bmp";
    WritePicture(picture, "BMP", path);
    job.view.processEvents();
    return path;
}

bool BuildSlideList(AuthoringJob& job, const ShowMessageFn& showMessage) {
    const std::string libFolder = job.settings.ProgramFolder + "Lib";
    FfmpegDecoder decoder;
    if (!decoder.load(libFolder)) {
        showMessage("Cannot load FFmpeg DLLs!" + libFolder);
        return false;
    }
    job.view.processEvents();
    for (const RecordedSegment& segment : job.segments) {
        job.view.processEvents();
        const std::string thumbnailPath = MakeThumbnail(job, decoder, segment.mpg);
        SlideEntry entry;
        entry.fileName = thumbnailPath;
        QImage frame(QString::fromStdString(thumbnailPath));
        // Scaling keeps proportions: a 720x576 frame becomes 120x96 in the list.
        if (!frame.isNull())
            entry.thumbnail = frame.scaledToWidth(kSlideListThumbnailWidth, Qt::SmoothTransformation);
        entry.caption = segment.mpg;
        job.slides.push_back(std::move(entry));
    }
    return true;
}

}  // namespace slidora

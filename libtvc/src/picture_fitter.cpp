/*
 * Places a source picture, with bars where the aspects differ, into a fixed-size yuv420p frame.
 * FitRect works out the target rectangle from the two display aspects. PictureFitter::fit paints
 * the whole frame black, then scales the picture into that rectangle through a swscale context
 * that is kept between calls. The constructor fixes the output size and frame aspect, so every
 * call fits into the same frame geometry.
 */
#include "picture_fitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tvc.h"
#include "tvc_error.h"

namespace tvc {

Rect FitRect(int outW, int outH, AVRational frameAspect, AVRational pictureAspect) {
    const double frame = av_q2d(frameAspect);
    const double picture = pictureAspect.num > 0 && pictureAspect.den > 0 ? av_q2d(pictureAspect) : frame;
    // Rounds to the nearest even number, never below 2, so the 4:2:0 chroma covers whole pixel
    // pairs; e.g. 359.6 gives lround(179.8)=180, so 360.
    auto even = [](double v) { return std::max(2, int(std::lround(v / 2)) * 2); };
    Rect r;
    // A picture wider than the frame keeps the full width; e.g. a 720x576 frame at 4:3 with a 16:9
    // picture gets height even(576*1.333/1.778)=432.
    if (picture > frame) {
        r.width = outW;
        r.height = std::min(outH, even(outH * frame / picture));
    } else {
        r.height = outH;
        r.width = std::min(outW, even(outW * picture / frame));
    }
    // Takes half the spare space and rounds it down to an even offset, so the halved chroma
    // offsets in fit land on whole samples; e.g. 576-432=144 spare gives y=72.
    r.x = (outW - r.width) / 4 * 2;
    r.y = (outH - r.height) / 4 * 2;
    return r;
}

PictureFitter::PictureFitter(int outW, int outH, AVRational frameAspect)
    : outW_(outW), outH_(outH), frameAspect_(frameAspect) {}

void PictureFitter::fit(const AVFrame& src, AVRational sar, AVFrame& out) {
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    AVRational pictureAspect;
    // The display aspect is the pixel size times the pixel aspect, reduced with both terms kept
    // within 2^30; e.g. 720x576 with sar 16:15 gives 11520:8640, which is 4:3.
    av_reduce(&pictureAspect.num, &pictureAspect.den, int64_t(src.width) * sar.num,
              int64_t(src.height) * sar.den, 1 << 30);
    // A picture of exactly the frame's size is a frame already (a menu still whose buttons sit at frame
    // pixels): it is taken 1:1, in the frame's own pixel shape.
    if (src.width == outW_ && src.height == outH_)
        pictureAspect = frameAspect_;
    const Rect r = FitRect(outW_, outH_, frameAspect_, pictureAspect);

    // Black in limited-range YUV.
    for (int y = 0; y < outH_; ++y)
        std::memset(out.data[0] + y * out.linesize[0], 16, outW_);
    // The chroma planes are half size both ways, and 128 is the neutral chroma value.
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < outH_ / 2; ++y)
            std::memset(out.data[p] + y * out.linesize[p], 128, outW_ / 2);

    sws_ = sws_getCachedContext(sws_, src.width, src.height, AVPixelFormat(src.format), r.width, r.height,
                                AV_PIX_FMT_YUV420P, SWS_SPLINE, nullptr, nullptr, nullptr);
    // sws_getCachedContext may already have freed the old context and returned a new one, so
    // owner_ drops the old pointer without freeing it before it takes the new one.
    owner_.release();
    owner_.reset(sws_);
    if (!sws_)
        throw Error(TVC_ERR_DECODE, "cannot convert this picture format");
    // Each plane's destination starts at the rectangle's corner, with chroma rows and columns
    // halved.
    uint8_t* dst[4] = {out.data[0] + r.y * out.linesize[0] + r.x,
                       out.data[1] + (r.y / 2) * out.linesize[1] + r.x / 2,
                       out.data[2] + (r.y / 2) * out.linesize[2] + r.x / 2, nullptr};
    int dstStride[4] = {out.linesize[0], out.linesize[1], out.linesize[2], 0};
    sws_scale(sws_, src.data, src.linesize, 0, src.height, dst, dstStride);
}

}  // namespace tvc

/*
 * Copies a packed device-independent bitmap into a new AVFrame. The header is read first, then the
 * optional colour table and the rows, each row padded to 4 bytes. 8-bit bitmaps become paletted
 * frames, and 24- and 32-bit ones become packed BGR.
 */
#include "bitmap.h"

#include <cstring>

#include "tvc.h"
#include "tvc_error.h"

namespace tvc {

namespace {
constexpr int32_t kMaxSide = 16384;
}

FramePtr CopyBitmap(const void* bitmap) {
    if (!bitmap)
        throw Error(TVC_ERR_BAD_ARGUMENT, "no bitmap");
    TvcBitmapInfoHeader h;
    // Copied out so the header is read without relying on the caller's pointer alignment.
    std::memcpy(&h, bitmap, sizeof h);
    if (h.size < sizeof(TvcBitmapInfoHeader) || h.planes != 1 || h.compression != 0)
        throw Error(TVC_ERR_BAD_BITMAP, "unsupported bitmap header");
    // A negative height marks rows stored top-down.
    const bool topDown = h.height < 0;
    const int64_t height = topDown ? -int64_t(h.height) : h.height;
    if (h.width <= 0 || height <= 0 || h.width > kMaxSide || height > kMaxSide)
        throw Error(TVC_ERR_BAD_BITMAP, "bitmap size out of range");
    AVPixelFormat format;
    switch (h.bitCount) {
        case 8:
            format = AV_PIX_FMT_PAL8;
            break;
        case 24:
            format = AV_PIX_FMT_BGR24;
            break;
        case 32:
            format = AV_PIX_FMT_BGR0;
            break;
        default:
            throw Error(TVC_ERR_BAD_BITMAP, "unsupported bits per pixel");
    }
    uint32_t colours = 0;
    if (h.bitCount == 8) {
        // A clrUsed of 0 means a full 256-entry table.
        colours = h.clrUsed == 0 ? 256 : h.clrUsed;
        if (colours > 256)
            throw Error(TVC_ERR_BAD_BITMAP, "colour table too large");
    }
    const auto* base = static_cast<const uint8_t*>(bitmap);
    const uint8_t* table = base + h.size;
    const uint8_t* rows = table + colours * 4;
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, rounded up to 96
    // bits, giving 12 bytes.
    const size_t rowBytes = ((size_t(h.width) * h.bitCount + 31) / 32) * 4;

    FramePtr frame = MakeFrame();
    frame->format = format;
    frame->width = h.width;
    frame->height = int(height);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw Error(TVC_ERR_NO_MEMORY, "out of memory");
    // Only the pixel bytes are copied, not the padding.
    const size_t copyBytes = size_t(h.width) * (h.bitCount / 8);
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up rows are flipped so frame row 0 is the top row.
        const uint8_t* src = rows + rowBytes * size_t(topDown ? y : height - 1 - y);
        std::memcpy(frame->data[0] + y * frame->linesize[0], src, copyBytes);
    }
    if (format == AV_PIX_FMT_PAL8) {
        auto* pal = reinterpret_cast<uint32_t*>(frame->data[1]);
        std::memset(pal, 0, 256 * 4);
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* q = table + 4 * i;  // blue, green, red, reserved
            // Each table entry becomes an opaque 0xAARRGGBB palette colour; unused entries stay
            // zero.
            pal[i] = 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
        }
    }
    return frame;
}

}  // namespace tvc

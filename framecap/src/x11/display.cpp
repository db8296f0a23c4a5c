/*
 * Talks to the X server through one XCB connection per XConnection, which finds the screen and
 * reads its pixel layout, palette, monitor bounds, window geometry, pointer, active window, cursor
 * image and keymap, each by a blocking request and reply. ImageSource reads rectangles of the root
 * window into a Frame, through a MIT-SHM segment sized for the largest expected grab when the
 * server offers one, else through a plain GetImage. RectangleFlasher draws an XOR outline on the
 * root window. Both keep a reference to their XConnection and use it in their destructors, so they
 * must be destroyed before it.
 */
#include "display.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace slidora::framecap {

namespace {

// XCB replies are allocated with malloc and the caller frees them, so each reply is held by a
// unique_ptr that calls free.
template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Scans the setup's pixmap formats for the one of this depth; null when the server lists none.
const xcb_format_t* PixmapFormat(xcb_connection_t* c, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_format_t* f = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i)
        if (f[i].depth == depth)
            return &f[i];
    return nullptr;
}

uint32_t ImageStride(xcb_connection_t* c, uint8_t depth, int32_t width) {
    const xcb_format_t* f = PixmapFormat(c, depth);
    const uint32_t pad = f ? f->scanline_pad : 32;
    const uint32_t bits = uint32_t(width) * (f ? f->bits_per_pixel : 32);
    // Bits per row rounded up to the scanline pad, then bytes: width 100 at 32 bits is 400 bytes;
    // width 13 at 8 bits with a 32-bit pad is 104 bits, padded to 128, so 16 bytes. Without a
    // format, 32 bits per pixel and pad are assumed.
    return (bits + pad - 1) / pad * pad / 8;
}

}  // namespace

XConnection::XConnection(const std::string& displayName) {
    int screenNumber = 0;
    {
        // Connecting reads the authority file through libXau, whose file name lives in a static buffer.
        static std::mutex connectLock;
        std::lock_guard lock(connectLock);
        // An empty name passes null, so XCB uses $DISPLAY; screenNumber receives the screen the
        // name selects.
        c_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    }
    // xcb_connect returns a connection object even on failure, which the destructor still
    // disconnects; the setup is not read.
    if (xcb_connection_has_error(c_))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    // A screen number beyond the listed roots leaves screen_ null.
    screen_ = it.rem ? it.data : nullptr;
    // XFixes answers nothing before its version is asked.
    free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr));
}

XConnection::~XConnection() {
    if (c_)
        xcb_disconnect(c_);
}

std::optional<ScreenPixels> XConnection::pixels() const {
    // Only least-significant-byte-first images are accepted, the byte order the layouts below
    // assume.
    if (!screen_ || xcb_get_setup(c_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    const xcb_format_t* format = PixmapFormat(c_, screen_->root_depth);
    if (!format)
        return std::nullopt;
    const xcb_visualtype_t* visual = nullptr;
    // The root visual is looked up among the allowed depths to read its colour masks.
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen_->root_visual)
                visual = v.data;
    if (!visual)
        return std::nullopt;
    const uint8_t depth = screen_->root_depth;
    // A layout is reported only for these exact combinations of depth, bits per pixel and masks;
    // any other server layout gives nullopt.
    if ((depth == 24 || depth == 32) && format->bits_per_pixel == 32 && visual->red_mask == 0xFF0000 &&
        visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF)
        return ScreenPixels::Bgrx32;
    if (depth == 16 && format->bits_per_pixel == 16 && visual->red_mask == 0xF800 &&
        visual->green_mask == 0x7E0)
        return ScreenPixels::Rgb565;
    if (depth == 15 && format->bits_per_pixel == 16 && visual->red_mask == 0x7C00 &&
        visual->green_mask == 0x3E0)
        return ScreenPixels::Rgb555;
    if (depth == 8 && format->bits_per_pixel == 8 &&
        (visual->_class == XCB_VISUAL_CLASS_PSEUDO_COLOR || visual->_class == XCB_VISUAL_CLASS_STATIC_COLOR ||
         visual->_class == XCB_VISUAL_CLASS_GRAY_SCALE || visual->_class == XCB_VISUAL_CLASS_STATIC_GRAY))
        return ScreenPixels::Indexed8;
    return std::nullopt;
}

std::optional<std::vector<GrabRgbQuad>> XConnection::colours() const {
    if (!ok() || !screen_)
        return std::nullopt;
    std::vector<GrabRgbQuad> table(256, GrabRgbQuad{0, 0, 0, 0});
    uint32_t pixels[256];
    for (uint32_t i = 0; i < 256; ++i)
        pixels[i] = i;
    Reply<xcb_query_colors_reply_t> reply(
        xcb_query_colors_reply(c_, xcb_query_colors(c_, screen_->default_colormap, 256, pixels), nullptr));
    // A black table would pass for a picture: no answer is a failure.
    if (!reply)
        return std::nullopt;
    const xcb_rgb_t* rgb = xcb_query_colors_colors(reply.get());
    const int n = std::min(256, xcb_query_colors_colors_length(reply.get()));
    // X colours carry 16 bits a channel: keeping the high byte maps 0xFFFF to 255; entries missing
    // from the reply stay zero.
    for (int i = 0; i < n; ++i)
        table[i] =
            GrabRgbQuad{uint8_t(rgb[i].blue >> 8), uint8_t(rgb[i].green >> 8), uint8_t(rgb[i].red >> 8), 0};
    return table;
}

Area XConnection::desktopBounds() const {
    if (!ok() || !screen_)
        return {};
    // Asks RandR for the active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, screen_->root, 1), nullptr));
    if (monitors && xcb_randr_get_monitors_monitors_length(monitors.get()) > 0) {
        // The running extremes start at 0, as the primary display's corner does.
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            // Monitors at (0, 0, 1920x1080) and (-1280, 0, 1280x1024) give bounds (-1280, 0, 3200,
            // 1080); a lone monitor at x 100, width 800, gives left 0 and width 900.
            left = std::min<int32_t>(left, it.data->x);
            top = std::min<int32_t>(top, it.data->y);
            right = std::max<int32_t>(right, it.data->x + it.data->width);
            bottom = std::max<int32_t>(bottom, it.data->y + it.data->height);
        }
        return {left, top, right - left, bottom - top};
    }
    // Without RandR monitors the root window's size is the desktop.
    return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
}

std::optional<Area> XConnection::windowRect(xcb_window_t window) const {
    if (!ok() || window == 0)
        return std::nullopt;
    // Geometry alone would also accept a pixmap.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    // Translating the window's (0, 0) to root coordinates gives its absolute position even when it
    // sits inside other windows; the size is the geometry's, without the border.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, window, screen_->root, 0, 0), nullptr));
    if (!attributes || !geometry || !origin)
        return std::nullopt;
    return Area{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

bool XConnection::queryPointer(Point& point, xcb_window_t* child, uint16_t* buttons) const {
    if (!ok())
        return false;
    // The position is relative to the root; child receives the root's child under the pointer, 0
    // when none, and the mask holds modifier bits below the button bits the rectangle thread
    // shifts out.
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, screen_->root), nullptr));
    if (!reply)
        return false;
    point = {reply->root_x, reply->root_y};
    if (child)
        *child = reply->child;
    if (buttons)
        *buttons = reply->mask;
    return true;
}

xcb_window_t XConnection::activeWindow() const {
    if (!ok())
        return 0;
    // The atom is looked up once per connection with only-if-exists set, and a missing atom is
    // cached as NONE so it is not asked again.
    if (!activeAtom_) {
        static const char kName[] = "_NET_ACTIVE_WINDOW";
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, sizeof kName - 1, kName), nullptr));
        activeAtom_ = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    if (activeAtom_ != XCB_ATOM_NONE) {
        Reply<xcb_get_property_reply_t> prop(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, screen_->root, activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // The property must hold exactly one 32-bit window id; a 0 value falls through to the
        // input focus.
        if (prop && xcb_get_property_value_length(prop.get()) == 4) {
            const xcb_window_t w = *static_cast<xcb_window_t*>(xcb_get_property_value(prop.get()));
            if (w)
                return w;
        }
    }
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    // PointerRoot (1) and None (0) name no window.
    return focus && focus->focus > 1 ? focus->focus : 0;
}

bool XConnection::cursorImage(CursorImage& image) const {
    if (!ok())
        return false;
    Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr));
    if (!reply)
        return false;
    image.width = reply->width;
    image.height = reply->height;
    image.hotX = reply->xhot;
    image.hotY = reply->yhot;
    image.serial = reply->cursor_serial;
    const uint32_t* data = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    // width * height ARGB pixels; the serial lets callers tell one cursor from the next.
    image.argb.assign(data, data + size_t(image.width) * image.height);
    return true;
}

bool XConnection::cursorMayHaveChanged() {
    if (!ok())
        return true;
    // The first call subscribes to cursor change events on the root and reports a change, so the
    // caller starts from a fresh cursor image.
    if (!cursorWatched_) {
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        // Without XFixes nothing can be watched, so every call reports a possible change.
        if (!fixes || !fixes->present)
            return true;
        fixesFirstEvent_ = fixes->first_event;
        xcb_xfixes_select_cursor_input(c_, screen_->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
        xcb_flush(c_);
        cursorWatched_ = true;
        return true;
    }
    bool changed = false;
    // Drains every queued event; events of other kinds are freed and dropped.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        // Masking the high bit ignores the flag that marks events sent by clients.
        if ((event->response_type & 0x7F) == fixesFirstEvent_ + XCB_XFIXES_CURSOR_NOTIFY)
            changed = true;
        free(event);
    }
    return changed;
}

bool XConnection::keymap(uint8_t keys[32]) const {
    if (!ok())
        return false;
    Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(c_, xcb_query_keymap(c_), nullptr));
    if (!reply)
        return false;
    // 32 bytes, one bit per keycode.
    std::memcpy(keys, reply->keys, 32);
    return true;
}

ImageSource::ImageSource(const XConnection& x, int32_t maxWidth, int32_t maxHeight) : x_(x) {
    xcb_connection_t* c = x.get();
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!version || !x.screen())
        return;
    // The segment holds a full-size grab of the given size; grabs whose rows need more use
    // GetImage.
    shmSize_ = size_t(ImageStride(c, x.screen()->root_depth, maxWidth)) * maxHeight;
    shmId_ = shmget(IPC_PRIVATE, shmSize_, IPC_CREAT | 0600);
    if (shmId_ < 0)
        return;
    void* data = shmat(shmId_, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return;
    }
    shmData_ = static_cast<uint8_t*>(data);
    shmSeg_ = xcb_generate_id(c);
    // The checked request waits for the server, so a refused attach is known before the segment is
    // used.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, shmSeg_, shmId_, 0));
    // Once both sides are attached the segment can be marked for removal: it goes with the last detach.
    shmctl(shmId_, IPC_RMID, nullptr);
    // On refusal the local mapping is dropped and shmId_ -1 sends every grab through GetImage; the
    // segment is already marked for removal, so detaching frees it.
    if (error) {
        free(error);
        shmdt(shmData_);
        shmData_ = nullptr;
        shmId_ = -1;
    }
}

ImageSource::~ImageSource() {
    if (shmId_ >= 0) {
        // The server is told to detach only while the connection still works; the local detach
        // happens either way.
        if (x_.ok()) {
            xcb_shm_detach(x_.get(), shmSeg_);
            xcb_flush(x_.get());
        }
        shmdt(shmData_);
    }
}

bool ImageSource::grab(const Area& rect, int32_t originX, int32_t originY, ScreenPixels pixels,
                       Frame& frame) {
    if (!x_.ok())
        return false;
    xcb_connection_t* c = x_.get();
    const xcb_screen_t* s = x_.screen();
    // The server refuses rectangles reaching past the root window.
    const int32_t left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const int32_t right = std::min(rect.x + rect.width, int32_t(s->width_in_pixels));
    const int32_t bottom = std::min(rect.y + rect.height, int32_t(s->height_in_pixels));
    // A rectangle wholly off the root has nothing to copy: the frame is left as it is and the grab
    // succeeds.
    if (right <= left || bottom <= top)
        return true;
    const int32_t w = right - left, h = bottom - top;
    const uint32_t stride = ImageStride(c, s->root_depth, w);
    // The shared segment is used when the clipped rectangle fits it; otherwise the pixels arrive
    // in the reply.
    if (shmId_ >= 0 && size_t(stride) * h <= shmSize_) {
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, s->root, int16_t(left), int16_t(top), uint16_t(w), uint16_t(h), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
            nullptr));
        if (!reply)
            return false;
        // Pixels land offset by the origin: a rectangle at x -20 with origin -20 is clipped to 0
        // and stored 20 pixels in.
        frame.store(shmData_, stride, pixels, left - originX, top - originY, w, h);
        return true;
    }
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, int16_t(left), int16_t(top),
                                          uint16_t(w), uint16_t(h), ~0u),
                            nullptr));
    if (!reply)
        return false;
    frame.store(xcb_get_image_data(reply.get()), stride, pixels, left - originX, top - originY, w, h);
    return true;
}

// Returns the pixels left in the shared segment without copying: nullptr with failed false means
// this rectangle can't be served this way and the caller should use grab, failed true means the
// request itself failed. The data stays valid only until the next grab on this source writes the
// segment.
uint8_t* ImageSource::grabInPlace(const Area& rect, ScreenPixels pixels, bool& failed) {
    failed = false;
    if (shmId_ < 0 || !x_.ok() || pixels != ScreenPixels::Bgrx32)
        return nullptr;
    xcb_connection_t* c = x_.get();
    const xcb_screen_t* s = x_.screen();
    // Unlike grab nothing is clipped: the rectangle must lie wholly on the screen.
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 ||
        rect.x + rect.width > int32_t(s->width_in_pixels) ||
        rect.y + rect.height > int32_t(s->height_in_pixels))
        return nullptr;
    const uint32_t stride = ImageStride(c, s->root_depth, rect.width);
    // The server's row length must equal DibStride for 32 bits so the rows can be used as they
    // lie.
    if (stride != DibStride(rect.width, 32) || size_t(stride) * rect.height > shmSize_)
        return nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, s->root, int16_t(rect.x), int16_t(rect.y), uint16_t(rect.width),
                          uint16_t(rect.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
        nullptr));
    if (!reply) {
        failed = true;
        return nullptr;
    }
    return shmData_;
}

RectangleFlasher::RectangleFlasher(const XConnection& x) : x_(x) {
    if (!x.ok())
        return;
    gc_ = xcb_generate_id(x.get());
    // XOR with white ^ black flips pixels between black and white, so drawing the same outline
    // twice restores the screen, as the rectangle thread does 20 ms apart. Values follow their
    // mask bits in order, as XCB requires; including inferiors draws over child windows rather
    // than under them.
    const uint32_t values[] = {XCB_GX_XOR, x.screen()->white_pixel ^ x.screen()->black_pixel, 5,
                               XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(x.get(), gc_, x.root(),
                  XCB_GC_FUNCTION | XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH | XCB_GC_SUBWINDOW_MODE, values);
}

RectangleFlasher::~RectangleFlasher() {
    // Frees the context only when it was created and the connection still works.
    if (gc_ && x_.ok()) {
        xcb_free_gc(x_.get(), gc_);
        xcb_flush(x_.get());
    }
}

void RectangleFlasher::draw(const Area& a) {
    if (!gc_ || !x_.ok())
        return;
    // A 5-pixel pen is centred on its path: a path 3 pixels out covers the 5 pixels just outside.
    const xcb_rectangle_t r{int16_t(a.x - 3), int16_t(a.y - 3), uint16_t(a.width + 5),
                            uint16_t(a.height + 5)};
    // Example: an area at x 100, width 200 gives a path from 97 to 302; the pen covers 95-99 and
    // 300-304, leaving area pixels 100-299 untouched.
    xcb_poly_rectangle(x_.get(), x_.root(), gc_, 1, &r);
    xcb_flush(x_.get());
}

}  // namespace slidora::framecap

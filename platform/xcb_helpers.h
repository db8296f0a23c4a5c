#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace slidora::xcb {

// XCB rather than Xlib everywhere we look at other programs' windows or at a display that may go away:
// errors come back per request, and a lost server never ends the process.

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

// One connection to a named display ("" means $DISPLAY) and its screen; closed with the object.
class Connection {
  public:
    explicit Connection(const std::string& display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False when the display could not be opened or the connection broke since.
    bool ok() const;
    xcb_connection_t* get() const { return c_; }
    const xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_ ? screen_->root : 0; }
    // Waits until the server has handled every request sent so far.
    void sync() const;

  private:
    xcb_connection_t* c_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
};

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);
// Reads a 32-bit list property (window ids, atoms, cardinals); a vanished window reads as empty.
std::vector<uint32_t> ListProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                   xcb_atom_t type);
// Reads an 8-bit property as bytes (WM_CLASS holds two NUL-terminated strings).
std::string TextProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property);
std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window);

}  // namespace slidora::xcb

#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Qt's X connection and what the program reads on it or on a connection of its
// own: atoms, window properties and the window in front.
namespace quillbin::x11::xcb {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// An xcb reply (or error), freed with it.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's X connection; null when Qt runs on another platform (offscreen in tests).
xcb_connection_t* qtConnection();

// The root window of the screen DISPLAY names.
xcb_window_t rootWindow(xcb_connection_t* c);

// XCB_ATOM_NONE when the server does not answer or, with `onlyIfExists`, when
// no client has made the atom yet.
xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name, bool onlyIfExists = false);
// All of `names` asked for at once (one round trip), in their order.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, const std::vector<std::string_view>& names);

// The raw value of a window property, at most `maxBytes` of it; nothing when the
// property is absent or of another type (or `name` is XCB_ATOM_NONE).
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t maxBytes = 64 * 1024);
// The 32-bit values of a CARDINAL, WINDOW or ATOM property (at most 256 KiB of
// them); empty when absent, of another type or not 32-bit.
std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

// The window _NET_ACTIVE_WINDOW on `root` names (XCB_WINDOW_NONE when the window
// manager says no window is active); nothing when there is no such property.
std::optional<xcb_window_t> activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netActiveWindow);
// The same on Qt's screen, interning the atom.
std::optional<xcb_window_t> activeWindow(xcb_connection_t* c);

// WM_CLASS: the instance and the class name of a window, each possibly empty;
// nothing when the window has no WM_CLASS.
struct WindowClass {
    std::string instance;
    std::string className;
};
std::optional<WindowClass> windowClass(xcb_connection_t* c, xcb_window_t window);

}  // namespace quillbin::x11::xcb

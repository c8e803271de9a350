#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace quillbin::e2e {

// The test's own connection to the session's X server: finds windows, reads
// their state as the window manager left it, and types through XTest, without
// starting a client program for each look (hundreds of them in a loop).
class XDesk {
public:
    explicit XDesk(const std::string& display);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    bool ok() const { return connection_ != nullptr; }

    // The first client window (one with a WM_CLASS), anywhere in the tree,
    // whose WM_NAME is `name`.
    std::optional<xcb_window_t> findWindow(const std::string& name);
    // Mapped, with every ancestor mapped too.
    bool isViewable(xcb_window_t window);
    // Has the keyboard focus (itself or a window inside it).
    bool hasInputFocus(xcb_window_t window);
    // Counts `window`'s unmappings from now on (one window at a time): how a
    // test tells a new showing from the last one still on screen.
    void watchUnmaps(xcb_window_t window);
    int unmaps();

    // The window manager's _NET_ACTIVE_WINDOW.
    std::optional<xcb_window_t> activeWindow();
    // The window owning `selection` ("CLIPBOARD_MANAGER"); nothing when none does.
    std::optional<xcb_window_t> selectionOwner(const char* selection);
    // Closes the connection of the client that made `window` (as xkill does).
    void killClient(xcb_window_t window);
    // A window's WM_CLASS (both strings, NUL-separated) and _NET_WM_NAME; empty when unset.
    std::string windowClass(xcb_window_t window);
    std::string title(xcb_window_t window);

    // Whether some client holds a passive grab of Ctrl+V on the root window: our
    // own grab of it is refused then (and given back at once otherwise).
    bool pasteChordHeldByAnother();

    // Presses the keys of `chord` ("super+shift+v", "Escape", "ctrl+w") in
    // order and releases them in reverse, as a keyboard would.
    bool press(const std::string& chord);

private:
    std::optional<xcb_window_t> search(xcb_window_t parent, const std::string& name, int depth);
    xcb_atom_t atom(const char* name);
    std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_window_t watched_ = XCB_WINDOW_NONE;
    int unmaps_ = 0;
};

}  // namespace quillbin::e2e

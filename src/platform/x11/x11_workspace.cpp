/*
 * Tells which application owns the active window, and opens paths and URLs with the desktop's
 * handler. frontmostApplication() asks the X server for the active window and its process, then
 * looks for an installed desktop entry, first by the ids the window itself carries and then by its
 * window class. The class also serves as name and identifier when no entry matches. The atoms are
 * interned on the first call that has a connection and kept for later ones.
 */
#include "platform/x11/x11_workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/x11/x11_properties.h"
#include "platform/linux/xdg_paths.h"

namespace quillbin::x11 {

namespace {

using xcb::Reply;

// Null on other platforms (offscreen in tests): no X server to ask.
xcb_connection_t* xcbConnection() { return xcb::qtConnection(); }

// Cuts a property value at its first NUL, so a terminator stored with the id does not spoil the
// lookup.
std::string firstString(const std::string& value) { return std::string(value.c_str()); }

}  // namespace

struct X11Workspace::Atoms {
    xcb_window_t root;
    xcb_atom_t activeWindow, pid, utf8String, gtkApplicationId, kdeDesktopFile;
};

X11Workspace::X11Workspace() : desktopEntries_(linux_desktop::dataDirs()) {}

X11Workspace::~X11Workspace() = default;

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    xcb_connection_t* c = xcbConnection();
    if (!c) return std::nullopt;
    if (!atoms_) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!screen) return std::nullopt;
        // The order of these names must match the fields of Atoms after root, which are filled by
        // position. UTF8_STRING is used as a property type, the others as property names.
        const auto atoms = xcb::internAtoms(
            c, {"_NET_ACTIVE_WINDOW", "_NET_WM_PID", "UTF8_STRING", "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"});
        atoms_ = std::make_unique<Atoms>(Atoms{screen->root, atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]});
    }
    const Atoms& a = *atoms_;
    auto window = xcb::activeWindow(c, a.root, a.activeWindow);
    if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;

    RunningApplication app;
    const auto pid = xcb::values32(c, *window, a.pid, XCB_ATOM_CARDINAL);
    // 0 stands for a window that does not state its process, which can't equal getpid() below.
    app.pid = pid.empty() ? 0 : pid.front();
    if (app.pid == getpid()) {
        // A window manager may go on naming the panel active after it was hidden
        // when no other window takes the focus; a hidden window is in front of
        // nothing, so copies made then are not credited to this program.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
        return RunningApplication{"Quillbin", "quillbin", app.pid};
    }

    std::optional<linux_desktop::DesktopApp> desktop;
    // The GTK id is tried before the KDE one. An id that matches no installed entry does not end
    // the search: the next hint, and after it the window class, still get their turn.
    for (xcb_atom_t hint : {a.gtkApplicationId, a.kdeDesktopFile}) {
        if (desktop) break;
        if (auto id = xcb::property(c, *window, hint, a.utf8String); id && !firstString(*id).empty()) {
            desktop = desktopEntries_.byDesktopId(firstString(*id));
        }
    }
    std::string windowClass;
    if (auto wmClass = xcb::windowClass(c, *window)) windowClass = wmClass->className;
    if (!desktop && !windowClass.empty()) desktop = desktopEntries_.byWindowClass(windowClass);

    if (desktop) {
        app.name = desktop->name;
        app.identifier = desktop->id;
    } else {
        // With neither an entry nor a WM_CLASS, both fields are empty, but the application is
        // still returned with its pid.
        app.name = windowClass;
        app.identifier = windowClass;
    }
    return app;
}

bool X11Workspace::open(std::string_view location) {
    const QString text = QString::fromUtf8(location.data(), qsizetype(location.size()));
    // A path is not parsed as a URL: in "/tmp/a#b" the "#b" belongs to the file name, while a URL
    // parser would take it for a fragment. Anything else must pass strict parsing, or open()
    // returns false.
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace quillbin::x11

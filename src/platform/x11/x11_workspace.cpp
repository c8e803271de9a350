#include "platform/x11/x11_workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/xcb_keyboard.h"
#include "platform/x11/xdg_paths.h"

namespace quillbin::x11 {

namespace {

using xcb_keyboard::Reply;

// Null on other platforms (offscreen in tests): no X server to ask.
xcb_connection_t* xcbConnection() { return xcb_keyboard::qtConnection(); }

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The raw value of a window property, at most 64 KiB; nothing when absent or of another type.
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 16384), nullptr));
    if (!reply || reply->type != type || reply->format == 0) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(length));
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
    auto value = property(c, window, name, type);
    if (!value || value->size() < 4) return std::nullopt;
    std::uint32_t result;
    std::memcpy(&result, value->data(), 4);
    return result;
}

std::string firstString(const std::string& value) { return std::string(value.c_str()); }

}  // namespace

struct X11Workspace::Atoms {
    xcb_window_t root;
    xcb_atom_t activeWindow, pid, utf8String, gtkApplicationId, kdeDesktopFile;
};

X11Workspace::X11Workspace() : desktopEntries_(dataDirs(), localeLanguages()) {}

X11Workspace::~X11Workspace() = default;

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
    xcb_connection_t* c = xcbConnection();
    if (!c) return std::nullopt;
    if (!atoms_) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!screen) return std::nullopt;
        atoms_ = std::make_unique<Atoms>(Atoms{screen->root, intern(c, "_NET_ACTIVE_WINDOW"),
                                               intern(c, "_NET_WM_PID"), intern(c, "UTF8_STRING"),
                                               intern(c, "_GTK_APPLICATION_ID"),
                                               intern(c, "_KDE_NET_WM_DESKTOP_FILE")});
    }
    const Atoms& a = *atoms_;
    auto window = cardinal(c, a.root, a.activeWindow, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;

    RunningApplication app;
    app.pid = cardinal(c, *window, a.pid, XCB_ATOM_CARDINAL).value_or(0);
    if (app.pid == getpid()) {
        // A window manager may go on naming the panel active after it was hidden
        // when no other window takes the focus; a hidden window is in front of
        // nothing, so copies made then are not credited to this program.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
        return RunningApplication{"Quillbin", "quillbin", app.pid};
    }

    std::optional<DesktopApp> desktop;
    for (xcb_atom_t hint : {a.gtkApplicationId, a.kdeDesktopFile}) {
        if (desktop) break;
        if (auto id = property(c, *window, hint, a.utf8String); id && !firstString(*id).empty()) {
            desktop = desktopEntries_.byDesktopId(firstString(*id));
        }
    }
    // WM_CLASS is "instance\0class\0".
    std::string windowClass;
    if (auto wmClass = property(c, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        const std::string instance = firstString(*wmClass);
        if (instance.size() < wmClass->size()) windowClass = firstString(wmClass->substr(instance.size() + 1));
    }
    if (!desktop && !windowClass.empty()) desktop = desktopEntries_.byWindowClass(windowClass);

    if (desktop) {
        app.name = desktop->name;
        app.identifier = desktop->id;
    } else {
        app.name = windowClass;
        app.identifier = windowClass;
    }
    return app;
}

bool X11Workspace::open(std::string_view location) {
    const QString text = QString::fromUtf8(location.data(), qsizetype(location.size()));
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace quillbin::x11

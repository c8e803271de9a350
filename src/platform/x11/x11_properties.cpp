/*
 * Wraps xcb requests so that callers get plain values or nothing instead of raw replies. Property
 * reads go through getProperty(), which checks the type, and are then turned into bytes by
 * property() or into numbers by values32(); the active window and the window class build on these
 * two. Each read waits for the server's answer, and a failed request looks the same to the caller
 * as an absent property. The functions keep no state, so the connection is passed in each time.
 */
#include "platform/x11/x11_properties.h"

#include <QGuiApplication>

#include <cstring>

namespace quillbin::x11::xcb {

xcb_connection_t* qtConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A display name such as ":0.1" gives screen 1. When the name can't be parsed, the first
    // screen is used.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last screen when the number is too high: with two screens, asking for screen 5
    // ends on the second, because rem is then 1.
    for (int i = 0; i < screen && it.rem > 1; ++i) xcb_screen_next(&it);
    return it.data ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name, bool onlyIfExists) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, std::uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, const std::vector<std::string_view>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    // All requests are sent before the first reply is awaited; joining the two loops would cost a
    // round trip for each name.
    for (auto name : names) cookies.push_back(xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()));
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (auto cookie : cookies) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
        // A failed reply still takes its place in the list, since callers pick atoms by position.
        atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    return atoms;
}

namespace {

// Fetches a property from its start and returns it only if it has the type asked for. The byte
// limit is rounded up to whole units: 1024 bytes make 256, and so do 1022. For an absent property
// the server reports no type and format 0; for one of another type it reports the real type and
// sends no value. Both end as null here.
Reply<xcb_get_property_reply_t> getProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                            xcb_atom_t type, std::uint32_t maxBytes) {
    if (name == XCB_ATOM_NONE) return nullptr;
    // The length is counted in 32-bit units.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, (maxBytes + 3) / 4), nullptr));
    if (!reply || reply->type != type || reply->format == 0) return nullptr;
    return reply;
}

}  // namespace

std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t maxBytes) {
    const auto reply = getProperty(c, window, name, type, maxBytes);
    if (!reply) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    // Built from pointer and length, because the value may contain NULs, as WM_CLASS does, and
    // need not end in one.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(length));
}

std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    const auto reply = getProperty(c, window, name, type, 256 * 1024);
    if (!reply || reply->format != 32) return values;
    // The length is in bytes, so 12 bytes become 3 values. xcb keeps 32-bit items at 4 bytes each,
    // which is why they can be copied in one block.
    values.resize(std::size_t(xcb_get_property_value_length(reply.get())) / 4);
    if (!values.empty()) std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
    return values;
}

std::optional<xcb_window_t> activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netActiveWindow) {
    const auto values = values32(c, root, netActiveWindow, XCB_ATOM_WINDOW);
    if (values.empty()) return std::nullopt;
    return xcb_window_t(values.front());
}

std::optional<xcb_window_t> activeWindow(xcb_connection_t* c) {
    return activeWindow(c, rootWindow(c), internAtom(c, "_NET_ACTIVE_WINDOW", true));
}

std::optional<WindowClass> windowClass(xcb_connection_t* c, xcb_window_t window) {
    const auto value = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024);
    if (!value) return std::nullopt;
    // "instance\0class\0"; a value cut short or without its NULs is read as far as it goes.
    WindowClass result;
    // Without a NUL, find() returns npos, the largest size, and the minimum turns it into the end
    // of the string. "xterm\0XTerm\0" gives 5, so the instance is "xterm" and the class is read
    // from position 6.
    const auto instanceEnd = std::min(value->find('\0'), value->size());
    result.instance = value->substr(0, instanceEnd);
    // With no NUL at all the whole value is the instance, and the class name stays empty.
    if (instanceEnd < value->size()) {
        const auto rest = std::string_view(*value).substr(instanceEnd + 1);
        result.className = std::string(rest.substr(0, std::min(rest.find('\0'), rest.size())));
    }
    return result;
}

}  // namespace quillbin::x11::xcb

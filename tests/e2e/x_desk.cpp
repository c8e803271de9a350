/*
 * Answers questions about an X server's windows over one xcb connection, and injects key strokes
 * into it. A lookup sends a request and waits for its reply, so each answer reflects the server at
 * that moment; a missing reply counts as a negative or empty answer. The constructor sets the
 * connection, the root window and the key symbol table that the other methods share. Requests
 * without a reply sit in a client-side buffer, so methods end them with a flush or a round trip.
 * Counting unmaps needs watchUnmaps() before unmaps().
 */
#include "x_desk.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace quillbin::e2e {

namespace {

// xcb hands out replies, errors and keycode lists as malloc'ed memory that the caller must release
// with free, not delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// Names are case-sensitive, and the modifiers stand for the left-hand keys. Letters and digits are
// computed from their offset: "c" is XK_a + 2, which is XK_c. Other names give XCB_NO_SYMBOL.
xcb_keysym_t keysymNamed(const std::string& name) {
    static const std::map<std::string, xcb_keysym_t> names = {
        {"super", XK_Super_L}, {"shift", XK_Shift_L}, {"ctrl", XK_Control_L}, {"alt", XK_Alt_L},
        {"Escape", XK_Escape}, {"Return", XK_Return}, {"Down", XK_Down},      {"BackSpace", XK_BackSpace},
        {"grave", XK_grave},
    };
    if (auto it = names.find(name); it != names.end()) return it->second;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return xcb_keysym_t(XK_a + (name[0] - 'a'));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return xcb_keysym_t(XK_0 + (name[0] - '0'));
    return XCB_NO_SYMBOL;
}

}  // namespace

XDesk::XDesk(const std::string& display) {
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    // connection_ then stays null, which is what ok() reports.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    symbols_ = xcb_key_symbols_alloc(c);
}

XDesk::~XDesk() {
    // The symbol table was allocated on the connection, so it goes first.
    if (symbols_) xcb_key_symbols_free(symbols_);
    if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t XDesk::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE here
    // means the request itself failed. Nothing is cached: each call costs a round trip.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Checks all direct children of `parent` before descending into any of them. `depth` is the number
// of further levels: the 3 from findWindow() covers four levels below the root.
std::optional<xcb_window_t> XDesk::search(xcb_window_t parent, const std::string& name, int depth) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
    // A window can vanish between being listed and being asked about; that ends this branch only,
    // and the caller goes on with the next sibling.
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        // The length is in 32-bit units, so up to 1024 bytes of the title are read; a longer one
        // cannot match. Any property type is accepted and the bytes are compared as they are.
        Reply<xcb_get_property_reply_t> title(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
            nullptr));
        if (!title || std::string(static_cast<const char*>(xcb_get_property_value(title.get())),
                                  std::size_t(xcb_get_property_value_length(title.get()))) != name) {
            continue;
        }
        // The toolkit gives a hidden 1x1 helper window the program's name too; only
        // a client window carries a WM_CLASS.
        Reply<xcb_get_property_reply_t> windowClass(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
        if (windowClass && xcb_get_property_value_length(windowClass.get()) > 0) return children[i];
    }
    if (depth == 0) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        if (auto found = search(children[i], name, depth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> XDesk::findWindow(const std::string& name) {
    if (!connection_) return std::nullopt;
    // Clients sit on the root or inside a frame or two of the window manager.
    return search(root_, name, 3);
}

bool XDesk::isViewable(xcb_window_t window) {
    if (!connection_) return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // A mapped window under an unmapped ancestor has the state "unviewable" and gives false, as
    // does a window that no longer exists.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XDesk::hasInputFocus(xcb_window_t window) {
    if (!connection_) return false;
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!focus) return false;
    // Climbs from the focused window through its parents until it meets `window` or the root. The
    // focus may also be the special value PointerRoot, which is no real window: the tree query
    // then fails and the answer is false. Passing the root itself gives false too.
    for (xcb_window_t at = focus->focus; at != XCB_WINDOW_NONE && at != root_;) {
        if (at == window) return true;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, at), nullptr));
        if (!tree) return false;
        at = tree->parent;
    }
    return false;
}

void XDesk::watchUnmaps(xcb_window_t window) {
    if (!connection_) return;
    watched_ = window;
    // Restarts the count. The event mask of a window watched earlier is not cleared, which is why
    // unmaps() compares the window of each event with watched_.
    unmaps_ = 0;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

int XDesk::unmaps() {
    if (!connection_) return unmaps_;
    // A round trip first, so every unmapping the server made before this call is in.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // Empties the event queue without blocking; events other than the wanted unmaps are dropped.
    // The total accumulates over calls until watchUnmaps() resets it.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit of the type marks events sent by another client; masking it off lets both
        // kinds compare equal.
        if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
            reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == watched_) {
            ++unmaps_;
        }
        std::free(event);
    }
    return unmaps_;
}

std::optional<xcb_window_t> XDesk::activeWindow() {
    if (!connection_) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // One window id is 4 bytes. An absent property, or one of another type, has length 0 and gives
    // nothing, while a stored id of 0 is returned as a value.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

std::optional<xcb_window_t> XDesk::selectionOwner(const char* selection) {
    if (!connection_) return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE) return std::nullopt;
    return reply->owner;
}

void XDesk::killClient(xcb_window_t window) {
    if (!connection_) return;
    xcb_kill_client(connection_, window);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // done once answered
}

std::string XDesk::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    if (!connection_ || window == XCB_WINDOW_NONE) return {};
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr));
    if (!reply) return {};
    // Built from the length, not up to a NUL, so both halves of WM_CLASS survive. At most 1024
    // units of 4 bytes, 4096 bytes, are read.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       std::size_t(xcb_get_property_value_length(reply.get())));
}

std::string XDesk::windowClass(xcb_window_t window) { return property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING); }

std::string XDesk::title(xcb_window_t window) { return property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING")); }

bool XDesk::pasteChordHeldByAnother() {
    if (!connection_ || !symbols_) return false;
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols_, XK_v));
    if (!codes || *codes == XCB_NO_SYMBOL) return false;
    const xcb_keycode_t v = *codes;
    // The checked request waits for the server's verdict. The grab covers exactly Control plus
    // this key, so another client's grab of Ctrl+Shift+V does not get in its way.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, root_, XCB_MOD_MASK_CONTROL, v, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC)));
    if (error) return true;
    // Our trial grab must go again, or the chord would keep coming to this connection instead of
    // the focused program.
    xcb_ungrab_key(connection_, v, root_, XCB_MOD_MASK_CONTROL);
    xcb_flush(connection_);
    return false;
}

bool XDesk::press(const std::string& chord) {
    if (!connection_) return false;
    std::vector<xcb_keycode_t> keys;
    std::istringstream parts(chord);
    for (std::string part; std::getline(parts, part, '+');) {
        Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols_, keysymNamed(part)));
        // All names are resolved before the first key goes down, so a failure here leaves no key
        // held. Of several keycodes for a symbol, the first is used.
        if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return false;
        keys.push_back(codes.get()[0]);
    }
    for (auto key : keys) xcb_test_fake_input(connection_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Releasing backwards keeps modifiers down around the main key: "ctrl+w" sends ctrl down, w
    // down, w up, ctrl up.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A round trip: the server has taken the keys before this returns.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return sync != nullptr;
}

}  // namespace quillbin::e2e

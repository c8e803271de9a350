/*
 * Queries the X server and asks the window manager for things over Qt's own xcb connection. The
 * queries read properties, a selection or the input focus, and those with an optional result leave
 * it empty when there is no connection. Requests to the manager go through sendToRoot() and only
 * ask: the manager decides, and the outcome shows later in the properties. The two watch functions
 * hand out a PropertyWatcher, an event filter that reports such changes for as long as the caller
 * keeps it.
 */
#include "desktop/panel/x11_window_tools.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/x11_properties.h"

namespace quillbin::desktop::x11_window_tools {

namespace {

using x11::xcb::Reply;

// Null on other platforms (offscreen in tests): no X server to ask.
xcb_connection_t* connection() { return x11::xcb::qtConnection(); }

using x11::xcb::rootWindow;

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) { return x11::xcb::internAtom(c, name); }

// Sends a client message to the root window, where the substructure masks make it reach the window
// manager. `window` is the window the request is about, not the receiver. The message is only
// queued here, so the caller must flush.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                std::uint32_t d2 = 0) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

void showOnAllWorkspaces(QWidget& window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    // winId() creates the native window if there is none yet, so the id is valid before the first
    // show.
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t desktop = intern(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = intern(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = intern(c, "_NET_WM_STATE_STICKY");
    constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    constexpr std::uint32_t kAdd = 1;
    constexpr std::uint32_t kFromPager = 2;
    // Once a window is mapped, the manager maintains these properties and expects changes as
    // requests instead of direct writes.
    if (window.isVisible()) {
        sendToRoot(c, id, desktop, kAllDesktops, kFromPager);
        sendToRoot(c, id, state, kAdd, sticky, 0);
    } else {
        // Before mapping, the window's own properties are what the manager reads.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
        // Appended, not replaced, so that states already set on the window survive.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    }
    xcb_flush(c);
}

bool compositingManagerRunning() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    // By convention the compositing manager of screen 0 holds this selection, so an owner means
    // that one is running.
    const xcb_atom_t selection = intern(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

std::optional<bool> activeWindowBelongsTo(std::int64_t pid) {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    const auto active = x11::xcb::activeWindow(c);
    if (!active) return std::nullopt;
    // No active window is a definite no, unlike a failed query, which leaves the answer open.
    if (*active == XCB_WINDOW_NONE) return false;
    const auto owner = x11::xcb::values32(c, *active, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // A window that does not state its process counts as belonging to another one.
    return !owner.empty() && std::int64_t(owner.front()) == pid;
}

std::optional<bool> isActiveWindow(std::uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    const auto active = x11::xcb::activeWindow(c);
    if (!active) return std::nullopt;
    return *active == window;
}

// Asks the server itself, not the window manager. The focus can also be a special value such as
// none or pointer root, which simply compares unequal to a real window.
std::optional<bool> hasInputFocus(std::uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!reply) return std::nullopt;
    return reply->focus == window;
}

namespace {

// Calls back after each change of one property of one window. Qt's own
// windows already report property changes; the root window is asked to.
class PropertyWatcher final : public QAbstractNativeEventFilter {
public:
    PropertyWatcher(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, std::function<void()> onChange)
        : window_(window), property_(property), onChange_(std::move(onChange)) {
        if (window == rootWindow(c)) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            // Setting the mask replaces this client's whole selection on the root window. The
            // events already selected are merged in, or Qt would stop receiving its own.
            const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyWatcher() override {
        // The watcher may outlive the application object, and then there is nothing left to
        // unregister from.
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client and is masked off: 0x9c & 0x7f = 0x1c,
        // which is 28, a property notify.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window == window_ && change->atom == property_) onChange_();
        // The event is only observed: false lets Qt and the other filters handle it too.
        return false;
    }

private:
    xcb_window_t window_;
    xcb_atom_t property_;
    std::function<void()> onChange_;
};

}  // namespace

std::unique_ptr<QAbstractNativeEventFilter> watchActiveWindow(std::function<void()> onChange) {
    xcb_connection_t* c = connection();
    if (!c) return nullptr;
    return std::make_unique<PropertyWatcher>(c, rootWindow(c), intern(c, "_NET_ACTIVE_WINDOW"), std::move(onChange));
}

std::optional<bool> isManaged(std::uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    // The type of this property has the same name as the property, so one atom serves for both
    // below.
    const xcb_atom_t wmState = intern(c, "WM_STATE");
    // ICCCM: the first value is the state; 0 is Withdrawn, 1 Normal, 3 Iconic.
    const auto state = x11::xcb::values32(c, xcb_window_t(window), wmState, wmState);
    // A window without the property was never managed or is fully withdrawn: a missing value and 0
    // give false, 1 and 3 give true.
    return !state.empty() && state.front() != 0;
}

// The watcher selects events only on the root window, so `window` must already report its property
// changes to this connection, as Qt's own windows do.
std::unique_ptr<QAbstractNativeEventFilter> watchManagedState(std::uintptr_t window, std::function<void()> onChange) {
    xcb_connection_t* c = connection();
    if (!c) return nullptr;
    return std::make_unique<PropertyWatcher>(c, xcb_window_t(window), intern(c, "WM_STATE"), std::move(onChange));
}

void mapWindow(std::uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    xcb_map_window(c, xcb_window_t(window));
    // Requests wait in xcb's buffer; without the flush the window might stay unmapped until
    // something else is sent.
    xcb_flush(c);
}

void activateWindow(std::uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    constexpr std::uint32_t kFromPager = 2;
    // The values are the source of the request, its time and the requester's active window, where
    // 0 means none.
    sendToRoot(c, xcb_window_t(window), intern(c, "_NET_ACTIVE_WINDOW"), kFromPager, XCB_CURRENT_TIME, 0);
    xcb_flush(c);
}

bool activateProcessWindow(std::int64_t pid) {
    xcb_connection_t* c = connection();
    if (!c || pid <= 0) return false;
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t pidAtom = intern(c, "_NET_WM_PID");
    const xcb_atom_t active = intern(c, "_NET_ACTIVE_WINDOW");
    auto clients = x11::xcb::values32(c, root, intern(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // A manager without the stacking list may still offer this one, which runs from the oldest
    // window to the newest, so the search below then finds the newest match.
    if (clients.empty()) clients = x11::xcb::values32(c, root, intern(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // Stacking order is bottom to top: the last match is the one the user saw last.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        const auto owner = x11::xcb::values32(c, *it, pidAtom, XCB_ATOM_CARDINAL);
        if (owner.empty() || std::int64_t(owner.front()) != pid) continue;
        constexpr std::uint32_t kFromPager = 2;  // a direct user request: not refused as focus stealing
        sendToRoot(c, *it, active, kFromPager, XCB_CURRENT_TIME, 0);
        xcb_flush(c);
        // True means that a window was found and the request sent, not that the manager has
        // granted the focus.
        return true;
    }
    return false;
}

}  // namespace quillbin::desktop::x11_window_tools

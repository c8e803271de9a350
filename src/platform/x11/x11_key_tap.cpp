#include "platform/x11/x11_key_tap.h"

#include <QByteArray>
#include <QCoreApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "platform/x11/xcb_keyboard.h"

namespace quillbin::x11 {

namespace {

using xcb_keyboard::Reply;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

std::uint64_t keyFlagsFromX(std::uint16_t state) {
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_CONTROL) flags |= key_flag::command;
    if (state & XCB_MOD_MASK_SHIFT) flags |= key_flag::shift;
    if (state & XCB_MOD_MASK_1) flags |= key_flag::option;
    if (state & XCB_MOD_MASK_4) flags |= key_flag::control;
    return flags;
}

struct X11KeyTap::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    std::vector<xcb_keycode_t> vKeys;  // held grabs are on these
    std::vector<std::uint16_t> lockVariants;  // with each CapsLock/NumLock combination, so neither stops it
    bool grabbed = false;

    // Whether a press is a repeat is told by the raw key events (XInput 2), which
    // reach this program whoever gets the key itself.
    std::uint8_t xinputOpcode = 0;  // 0: no raw events, every press counts as new
    std::set<std::uint32_t> down;
    std::set<std::uint32_t> unclaimedPresses;  // new presses not yet seen by the grab

    void selectRawKeys() {
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
        if (!xinput || !xinput->present) return;
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 4), nullptr));
        if (!version || (version->major_version == 2 && version->minor_version < 1)) return;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_input_xi_select_events_checked(c, root, 1, &mask.head)));
        if (!error) xinputOpcode = xinput->major_opcode;
    }

    // True for a raw key event (which this program asked for, not Qt).
    bool noteRawKey(const xcb_generic_event_t* event) {
        if (xinputOpcode == 0 || (event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        if (raw->extension != xinputOpcode) return false;
        if (raw->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const bool repeat = (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) || down.count(raw->detail);
            if (!repeat) {
                down.insert(raw->detail);
                unclaimedPresses.insert(raw->detail);
            }
            return true;
        }
        if (raw->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            down.erase(raw->detail);
            unclaimedPresses.erase(raw->detail);
            return true;
        }
        return false;
    }

    bool isRepeat(xcb_keycode_t key) { return xinputOpcode != 0 && unclaimedPresses.erase(key) == 0; }

    // While this program holds the keyboard (after a swallowed press, until the
    // key is let go) the server keeps the raw events from it: the release then
    // comes as an ordinary one.
    void noteGrabbedRelease(xcb_keycode_t key) {
        down.erase(key);
        unclaimedPresses.erase(key);
    }
};

X11KeyTap::X11KeyTap(std::function<bool()> frontIsFileManager)
    : frontIsFileManager_(std::move(frontIsFileManager)), state_(std::make_unique<State>()) {}

X11KeyTap::~X11KeyTap() { remove(); }

bool X11KeyTap::install(Filter filter) {
    State& s = *state_;
    if (!s.c) {
        s.c = xcb_keyboard::qtConnection();
        if (!s.c) return false;
        s.root = xcb_keyboard::rootWindow(s.c);
        s.activeWindow = intern(s.c, "_NET_ACTIVE_WINDOW");
        if (s.root == XCB_WINDOW_NONE || s.activeWindow == XCB_ATOM_NONE) {
            s.c = nullptr;
            return false;
        }
        // Qt watches the root window's properties already; make sure, keeping its mask.
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(s.c, xcb_get_window_attributes(s.c, s.root), nullptr));
        const std::uint32_t events =
            (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(s.c, s.root, XCB_CW_EVENT_MASK, &events);
        s.selectRawKeys();
    }
    const bool first = !filter_;
    filter_ = std::move(filter);
    if (first) QCoreApplication::instance()->installNativeEventFilter(this);
    followActiveWindow();
    return true;
}

void X11KeyTap::reenable() {
    if (filter_) followActiveWindow();
}

void X11KeyTap::remove() {
    if (!filter_) return;
    ungrab();
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    filter_ = nullptr;
}

void X11KeyTap::followActiveWindow() {
    if (frontIsFileManager_()) {
        grab();
    } else {
        ungrab();
    }
}

void X11KeyTap::grab() {
    State& s = *state_;
    if (s.grabbed) return;
    s.vKeys = xcb_keyboard::keycodesFor(s.c, XK_v);
    s.lockVariants = xcb_keyboard::lockVariants(s.c, XCB_MOD_MASK_CONTROL);
    for (auto key : s.vKeys) {
        for (auto lock : s.lockVariants) {
            // Unchecked: another client holding a variant only means that variant
            // reaches the file manager untouched.
            xcb_grab_key(s.c, 0, s.root, XCB_MOD_MASK_CONTROL | lock, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        }
    }
    xcb_flush(s.c);
    s.grabbed = true;
}

void X11KeyTap::ungrab() {
    State& s = *state_;
    if (!s.grabbed) return;
    for (auto key : s.vKeys) {
        for (auto lock : s.lockVariants) xcb_ungrab_key(s.c, key, s.root, XCB_MOD_MASK_CONTROL | lock);
    }
    xcb_flush(s.c);
    s.grabbed = false;
}

bool X11KeyTap::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !filter_) return false;
    State& s = *state_;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (s.noteRawKey(event)) return true;

    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == s.root && property->atom == s.activeWindow) followActiveWindow();
            return false;
        }
        case XCB_MAPPING_NOTIFY: {
            // The V key may have moved: grab it where it is now.
            if (s.grabbed) {
                ungrab();
                grab();
            }
            return false;
        }
        case XCB_KEY_RELEASE: {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
            if (release->event == s.root) s.noteGrabbedRelease(release->detail);
            return false;
        }
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            if (press->event != s.root || !s.grabbed ||
                std::find(s.vKeys.begin(), s.vKeys.end(), press->detail) == s.vKeys.end()) {
                return false;
            }
            const KeyEvent key{KeyEventType::keyDown, key_code::v, s.isRepeat(press->detail), keyFlagsFromX(press->state)};
            const Filter filter = filter_;  // the filter may remove the tap
            const bool swallow = filter(key) == KeyVerdict::swallow;
            // The keyboard is frozen until this answer: replay hands the press to
            // the focused window as if nothing had grabbed it.
            xcb_allow_events(s.c, swallow ? XCB_ALLOW_ASYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, press->time);
            xcb_flush(s.c);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace quillbin::x11

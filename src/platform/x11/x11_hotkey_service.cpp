/*
 * Turns a key code and Carbon modifier bits into passive key grabs on the X root window, and runs
 * the installed handlers when a grabbed chord is pressed. Each successful registration records its
 * grabs in a State shared with a filter on Qt's native events, which compares incoming key presses
 * with those records. The handlers are not told which chord fired. Cancelling a registration
 * releases its grabs and drops the record.
 */
#include "platform/x11/x11_hotkey_service.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "base/observer_list.h"
#include "platform/x11/keyboard_map.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

using xcb::Reply;

// An unknown bit refuses the whole chord, since dropping it would grab a different one. Command
// with Shift gives 0x40 | 0x01 = 0x41; no modifiers give 0, which is still a valid mask.
std::optional<std::uint16_t> xModifiers(std::uint32_t carbon) {
    using namespace carbon_modifier;
    if (carbon & ~(command | shift | option | control)) return std::nullopt;
    std::uint16_t mask = 0;
    if (carbon & command) mask |= XCB_MOD_MASK_4;
    if (carbon & shift) mask |= XCB_MOD_MASK_SHIFT;
    if (carbon & option) mask |= XCB_MOD_MASK_1;
    if (carbon & control) mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

// Keys outside this list make registerHotKey fail before it sends a grab.
std::optional<std::uint32_t> keysymFor(std::uint32_t virtualKey) {
    switch (virtualKey) {
        case virtual_key::v: return XK_v;
        case virtual_key::grave: return XK_grave;
        default: return std::nullopt;
    }
}

struct GrabbedKey {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;  // including the lock variant
};

}  // namespace

struct X11HotKeyService::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    ObserverList handlers;
    // Chords held now, by registration.
    std::map<std::uint64_t, std::vector<GrabbedKey>> grabs;
    // Counts up without reuse, so a stale handle cannot cancel a later registration.
    std::uint64_t nextGrab = 0;
    // The lock modifiers a press may carry besides the chord: CapsLock and
    // wherever the modifier map put NumLock at the last registration.
    std::uint16_t lockMasks = XCB_MOD_MASK_LOCK;

    bool isGrabbedPress(const xcb_key_press_event_t& press) const {
        if (press.event != root) return false;
        // The low byte of the state holds the modifiers, the bits above it the mouse buttons. With
        // NumLock on 0x10 and both locks on, Super arrives as 0x52 and is reduced to 0x40.
        const std::uint16_t modifiers = press.state & 0xff & ~lockMasks;
        for (const auto& [id, keys] : grabs) {
            for (const auto& key : keys) {
                // The stored modifiers include a lock variant, so the locks are stripped from both
                // sides.
                if (key.keycode == press.detail && (key.modifiers & ~lockMasks) == modifiers) return true;
            }
        }
        return false;
    }

    // Leaves the grabs map alone; the caller erases the entry if there is one. The flush sends the
    // buffered requests now rather than with some later one.
    void ungrab(const std::vector<GrabbedKey>& keys) {
        for (const auto& key : keys) xcb_ungrab_key(connection, key.keycode, root, key.modifiers);
        xcb_flush(connection);
    }
};

// Presses of a grabbed chord are delivered to the root window, which Qt does not
// know, so they are picked out of Qt's event stream before Qt drops them.
class X11HotKeyService::PressFilter final : public QAbstractNativeEventFilter {
public:
    explicit PressFilter(const State& state) : state_(state) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        if (!state_.isGrabbedPress(*reinterpret_cast<xcb_key_press_event_t*>(event))) return false;
        state_.handlers.notify();
        // True ends the event's processing, so Qt does not see the press.
        return true;
    }

private:
    const State& state_;
};

X11HotKeyService::X11HotKeyService() : state_(std::make_unique<State>()) {
    state_->connection = xcb::qtConnection();
    if (state_->connection) state_->root = xcb::rootWindow(state_->connection);
    // The filter keeps a reference to the State, so the State must exist first and outlive it.
    filter_ = std::make_unique<PressFilter>(*state_);
    if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(filter_.get());
}

X11HotKeyService::~X11HotKeyService() {
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter_.get());
}

Cancellable X11HotKeyService::installPressedHandler(PressedHandler handler) {
    return state_->handlers.add(std::move(handler));
}

std::optional<Cancellable> X11HotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    auto* c = state_->connection;
    const auto modifiers = xModifiers(carbonModifiers);
    const auto keysym = keysymFor(keyCode);
    if (!c || state_->root == XCB_WINDOW_NONE || !modifiers || !keysym) return std::nullopt;
    const auto keycodes = keyboard_map::keycodesFor(c, *keysym);
    if (keycodes.empty()) return std::nullopt;

    const auto variants = keyboard_map::lockVariants(c, *modifiers);
    // Bits are only added, so chords grabbed under an earlier NumLock mapping still match.
    for (auto lock : variants) state_->lockMasks |= lock;
    std::vector<GrabbedKey> grabbed;
    // A keysym can sit on several keycodes: two keycodes with four lock variants make eight grabs.
    for (auto keycode : keycodes) {
        for (auto lock : variants) {
            const GrabbedKey key{keycode, static_cast<std::uint16_t>(*modifiers | lock)};
            // Checked one by one: another client holding any variant (BadAccess)
            // means the chord is not ours, and what was taken is given back.
            auto cookie = xcb_grab_key_checked(c, 0, state_->root, key.modifiers, key.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (Reply<xcb_generic_error_t> error{xcb_request_check(c, cookie)}) {
                state_->ungrab(grabbed);
                return std::nullopt;
            }
            // Recorded only after the server accepted it, so a rollback releases just this call's
            // own grabs.
            grabbed.push_back(key);
        }
    }
    const auto id = state_->nextGrab++;
    state_->grabs.emplace(id, std::move(grabbed));
    // The lambda holds a bare State pointer, so it relies on lifetime_ ending before state_ is
    // destroyed.
    return Cancellable(lifetime_.guard([state = state_.get(), id] {
        auto it = state->grabs.find(id);
        if (it == state->grabs.end()) return;
        state->ungrab(it->second);
        state->grabs.erase(it);
    }));
}

}  // namespace quillbin::x11

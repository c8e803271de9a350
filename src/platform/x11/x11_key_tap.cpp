#include "platform/x11/x11_key_tap.h"

#include <QMetaObject>

#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/linux/file_manager_identity.h"
#include "platform/x11/keyboard_map.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using xcb::Reply;

constexpr std::chrono::milliseconds kGrabRetry{250};
// How long a press to be typed again waits for the user to let go of V: a V
// typed while the user's own is still down reaches the window as a repeat of
// that key (or not at all), and its release would lift the user's key.
constexpr std::chrono::milliseconds kLetGoLimit{2000};

}  // namespace

std::uint64_t keyFlagsFromX(std::uint16_t state) {
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_CONTROL) flags |= key_flag::command;
    if (state & XCB_MOD_MASK_SHIFT) flags |= key_flag::shift;
    if (state & XCB_MOD_MASK_1) flags |= key_flag::option;
    if (state & XCB_MOD_MASK_4) flags |= key_flag::control;
    return flags;
}

// Everything on the grab's thread and connection. The main thread only pushes
// commands (under the mutex) and wakes the thread through an eventfd.
class X11KeyTap::Grabber {
public:
    using Deliver = std::function<void(const KeyEvent&, std::uint32_t time)>;
    using Observer = X11KeyTap::Observer;

    Grabber(Deliver deliver, Observer observer, std::function<void()> lost)
        : deliver_(std::move(deliver)), observer_(std::move(observer)), lost_(std::move(lost)) {}
    ~Grabber() {
        if (c_) xcb_disconnect(c_);
        if (wake_ >= 0) ::close(wake_);
    }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // On the main thread, before the thread starts: false when X cannot be reached.
    bool open() {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return false;
        c_ = xcb_connect(nullptr, nullptr);
        if (!c_ || xcb_connection_has_error(c_)) return false;
        root_ = xcb::rootWindow(c_);
        activeWindow_ = xcb::internAtom(c_, "_NET_ACTIVE_WINDOW");
        if (root_ == XCB_WINDOW_NONE || activeWindow_ == XCB_ATOM_NONE) return false;
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &events);
        selectRawKeys();
        controlKeys_ = keyboard_map::keycodesFor(c_, XK_Control_L);
        return true;
    }

    enum class Command { passPress, swallowPress, giveBack, follow, stop };
    void push(Command command, std::uint32_t time = 0) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back({command, time});
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    void run() {
        followActiveWindow();
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                handle(event);
                std::free(event);
            }
            if (xcb_connection_has_error(c_)) {
                if (lost_) lost_();
                return;  // the grab went with the connection
            }
            if (!runCommands()) break;
            if (pending_ && Clock::now() >= pending_->deadline) answer(XCB_ALLOW_ASYNC_KEYBOARD);
            if (retryAt_ && Clock::now() >= *retryAt_) followActiveWindow();
            if (typeAgainBy_ && Clock::now() >= *typeAgainBy_) typeAgain();
            xcb_flush(c_);

            std::optional<Clock::time_point> wakeAt = retryAt_;
            if (pending_ && (!wakeAt || pending_->deadline < *wakeAt)) wakeAt = pending_->deadline;
            if (typeAgainBy_ && (!wakeAt || *typeAgainBy_ < *wakeAt)) wakeAt = typeAgainBy_;
            int timeout = -1;
            if (wakeAt) {
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now()).count());
                timeout = std::max(timeout, 0);
            }
            std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(c_), POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
            ::poll(fds.data(), fds.size(), timeout);
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
            }
        }
        if (pending_) answer(XCB_ALLOW_ASYNC_KEYBOARD);
        ungrab();
        xcb_flush(c_);
    }

private:
    struct Pending {
        std::uint32_t time;
        Clock::time_point caught;
        Clock::time_point deadline;
    };

    // False on stop.
    bool runCommands() {
        std::deque<std::pair<Command, std::uint32_t>> commands;
        {
            std::lock_guard lock(mutex_);
            commands.swap(commands_);
        }
        for (auto [command, time] : commands) {
            switch (command) {
                case Command::stop:
                    return false;
                case Command::follow:
                    followActiveWindow();
                    break;
                case Command::giveBack:
                    typeAgainOnceLetGo();
                    break;
                case Command::passPress:
                case Command::swallowPress:
                    if (pending_ && pending_->time == time) {
                        // In time: the server still holds the press and can hand it on as it was.
                        answer(command == Command::passPress ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD);
                    } else if (command == Command::passPress) {
                        typeAgainOnceLetGo();  // held back at the deadline: the press is typed anew
                    }
                    break;
            }
        }
        return true;
    }

    void answer(std::uint8_t mode) {
        xcb_allow_events(c_, mode, pending_->time);
        xcb_flush(c_);
        if (observer_) {
            observer_(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pending_->caught));
        }
        pending_.reset();
    }

    void handle(const xcb_generic_event_t* event) {
        if (noteRawKey(event)) return;
        switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (property->window == root_ && property->atom == activeWindow_) followActiveWindow();
                break;
            }
            case XCB_MAPPING_NOTIFY:
                // The V key may have moved: grab it where it is now. Most of these
                // notices change nothing here (a synthetic keyboard typing its
                // first key sends one), and letting go then would let that very
                // press slip past the grab.
                if (grabbed_ && (keyboard_map::keycodesFor(c_, XK_v) != vKeys_ ||
                                 keyboard_map::lockVariants(c_, XCB_MOD_MASK_CONTROL) != lockVariants_)) {
                    ungrab();
                    grab();
                }
                controlKeys_ = keyboard_map::keycodesFor(c_, XK_Control_L);
                break;
            case XCB_KEY_RELEASE: {
                // While this program holds the keyboard (after a swallowed press,
                // until the key is let go) the release comes as an ordinary event.
                const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
                if (release->event == root_) {
                    down_.erase(release->detail);
                    unclaimedPresses_.erase(release->detail);
                }
                // Without raw keys this is all there is; with them, theirs is
                // the word (a held key's repeats come as release and press here).
                if (xinputOpcode_ == 0) letGo(release->detail);
                break;
            }
            case XCB_KEY_PRESS: {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
                if (press->event != root_ || !grabbed_ ||
                    std::find(vKeys_.begin(), vKeys_.end(), press->detail) == vKeys_.end()) {
                    break;
                }
                const bool repeat = xinputOpcode_ != 0 && unclaimedPresses_.erase(press->detail) == 0;
                if (pending_) answer(XCB_ALLOW_ASYNC_KEYBOARD);  // cannot happen while frozen; never leave one
                const auto now = Clock::now();
                pending_ = Pending{press->time, now, now + kAnswerDeadline};
                // Repeats are never the rules' business: straight back to the window.
                if (repeat) {
                    answer(XCB_ALLOW_REPLAY_KEYBOARD);
                    break;
                }
                deliver_({KeyEventType::keyDown, key_code::v, false, keyFlagsFromX(press->state)}, press->time);
                break;
            }
            default:
                break;
        }
    }

    // The active window's WM_CLASS names a file manager.
    bool frontIsFileManager() {
        const auto window = xcb::activeWindow(c_, root_, activeWindow_);
        if (!window || *window == XCB_WINDOW_NONE) return false;
        const auto wmClass = xcb::windowClass(c_, *window);
        if (!wmClass) return false;
        for (const auto& name : {wmClass->instance, wmClass->className}) {
            if (!name.empty() && linux_desktop::isKnownFileManager(name)) return true;
        }
        return false;
    }

    void followActiveWindow() {
        retryAt_.reset();
        if (frontIsFileManager()) {
            grab();
        } else {
            ungrab();
        }
    }

    void grab() {
        if (grabbed_) return;
        vKeys_ = keyboard_map::keycodesFor(c_, XK_v);
        lockVariants_ = keyboard_map::lockVariants(c_, XCB_MOD_MASK_CONTROL);
        bool refused = false;
        for (auto key : vKeys_) {
            for (auto lock : lockVariants_) {
                const auto modifiers = std::uint16_t(XCB_MOD_MASK_CONTROL | lock);
                if (lock != 0) {
                    // Unchecked: another client holding a lock variant only means
                    // that variant reaches the file manager untouched.
                    xcb_grab_key(c_, 0, root_, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
                    continue;
                }
                Reply<xcb_generic_error_t> error(xcb_request_check(
                    c_, xcb_grab_key_checked(c_, 0, root_, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)));
                refused = refused || error != nullptr;
            }
        }
        grabbed_ = true;
        if (refused) {
            // Held by another client for the moment (a shortcut tool taking it
            // briefly): let go of the rest and try again shortly.
            ungrab();
            retryAt_ = Clock::now() + kGrabRetry;
        }
    }

    void ungrab() {
        if (!grabbed_) return;
        for (auto key : vKeys_) {
            for (auto lock : lockVariants_) xcb_ungrab_key(c_, key, root_, XCB_MOD_MASK_CONTROL | lock);
        }
        grabbed_ = false;
    }

    // Types the chord again at once when V is up, else when the user lets go of
    // it (or after kLetGoLimit).
    void typeAgainOnceLetGo() {
        if (vKeys_.empty()) vKeys_ = keyboard_map::keycodesFor(c_, XK_v);
        if (!keyboard_map::anyKeyDown(c_, vKeys_)) {
            typeAgain();
        } else if (!typeAgainBy_) {
            typeAgainBy_ = Clock::now() + kLetGoLimit;
        }
    }

    void letGo(xcb_keycode_t key) {
        if (typeAgainBy_ && std::find(vKeys_.begin(), vKeys_.end(), key) != vKeys_.end()) typeAgain();
    }

    // Types the chord into the focused window once more, past this program's own
    // grab: the server runs these requests in order, so the passive grab is gone
    // while the synthetic keys go through and back before the user's next key.
    void typeAgain() {
        typeAgainBy_.reset();
        if (vKeys_.empty()) vKeys_ = keyboard_map::keycodesFor(c_, XK_v);
        if (vKeys_.empty()) return;
        const bool wasGrabbed = grabbed_;
        // A swallowed press keeps the keyboard with this program until the key is let go.
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        ungrab();
        const bool controlHeld = keyboard_map::anyKeyDown(c_, controlKeys_);
        auto fake = [this](std::uint8_t type, xcb_keycode_t key) {
            xcb_test_fake_input(c_, type, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        };
        if (!controlHeld && !controlKeys_.empty()) fake(XCB_KEY_PRESS, controlKeys_.front());
        fake(XCB_KEY_PRESS, vKeys_.front());
        fake(XCB_KEY_RELEASE, vKeys_.front());
        if (!controlHeld && !controlKeys_.empty()) fake(XCB_KEY_RELEASE, controlKeys_.front());
        if (wasGrabbed) grab();
        xcb_flush(c_);
        if (observer_) observer_(std::nullopt);
    }

    // Whether a press is a repeat is told by the raw key events (XInput 2), which
    // reach this connection whoever gets the key itself.
    void selectRawKeys() {
        const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c_, &xcb_input_id);
        if (!xinput || !xinput->present) return;
        Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 4), nullptr));
        if (!version || (version->major_version == 2 && version->minor_version < 1)) return;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        Reply<xcb_generic_error_t> error(xcb_request_check(c_, xcb_input_xi_select_events_checked(c_, root_, 1, &mask.head)));
        if (!error) xinputOpcode_ = xinput->major_opcode;
    }

    bool noteRawKey(const xcb_generic_event_t* event) {
        if (xinputOpcode_ == 0 || (event->response_type & 0x7f) != XCB_GE_GENERIC) return false;
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        if (raw->extension != xinputOpcode_) return false;
        if (raw->event_type == XCB_INPUT_RAW_KEY_PRESS) {
            const bool repeat = (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) || down_.count(raw->detail);
            if (!repeat) {
                down_.insert(raw->detail);
                unclaimedPresses_.insert(raw->detail);
            }
            return true;
        }
        if (raw->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
            down_.erase(raw->detail);
            unclaimedPresses_.erase(raw->detail);
            letGo(raw->detail);
            return true;
        }
        return false;
    }

    Deliver deliver_;
    Observer observer_;
    xcb_connection_t* c_ = nullptr;
    int wake_ = -1;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    std::vector<xcb_keycode_t> vKeys_;  // held grabs are on these
    std::vector<std::uint16_t> lockVariants_;  // with each CapsLock/NumLock combination, so neither stops it
    std::vector<xcb_keycode_t> controlKeys_;
    bool grabbed_ = false;
    std::optional<Pending> pending_;  // the press the frozen keyboard waits on
    std::optional<Clock::time_point> retryAt_;  // when to try a refused grab again
    std::optional<Clock::time_point> typeAgainBy_;  // a press waits for V to be let go, until then

    std::uint8_t xinputOpcode_ = 0;  // 0: no raw events, every press counts as new
    std::set<std::uint32_t> down_;
    std::set<std::uint32_t> unclaimedPresses_;  // new presses not yet seen by the grab

    std::function<void()> lost_;
    std::mutex mutex_;
    std::deque<std::pair<Command, std::uint32_t>> commands_;
};

X11KeyTap::X11KeyTap() = default;

X11KeyTap::~X11KeyTap() { remove(); }

void X11KeyTap::onAnswered(Observer observer) {
    observer_ = std::move(observer);
}

bool X11KeyTap::install(Filter filter) {
    if (!grabber_) {
        // Only where Qt itself talks to an X server (not offscreen).
        if (!xcb::qtConnection()) return false;
        auto grabber = std::make_unique<Grabber>(
            [this](const KeyEvent& event, std::uint32_t time) {
                // From the grab's thread to the main thread, where the filter lives.
                QMetaObject::invokeMethod(&context_, [this, event, time] { deliver(event, time); },
                                          Qt::QueuedConnection);
            },
            observer_,
            [this] {
                QMetaObject::invokeMethod(&context_, [this] { connectionBroke(); }, Qt::QueuedConnection);
            });
        if (!grabber->open()) return false;
        grabber_ = std::move(grabber);
        filter_ = std::move(filter);
        thread_ = std::thread([grabber = grabber_.get()] { grabber->run(); });
        return true;
    }
    filter_ = std::move(filter);
    grabber_->push(Grabber::Command::follow);
    return true;
}

void X11KeyTap::reenable() {
    if (grabber_) grabber_->push(Grabber::Command::follow);
}

void X11KeyTap::remove() {
    if (!grabber_) return;
    grabber_->push(Grabber::Command::stop);
    if (thread_.joinable()) thread_.join();
    grabber_.reset();
    filter_ = nullptr;
}

void X11KeyTap::settleBeforeGivingBack(Settle settle) { settle_ = std::move(settle); }

void X11KeyTap::reportConnectionLoss(Logger& logger, std::function<void()> lost) {
    logger_ = &logger;
    connectionLost_ = std::move(lost);
}

void X11KeyTap::connectionBroke() {
    if (logger_) {
        logger_->log(LogLevel::Error,
                     "the key tap's X connection was lost; Ctrl+V in the file manager is no longer caught");
    }
    if (connectionLost_) connectionLost_();
}

void X11KeyTap::giveBack() {
    if (!grabber_) return;
    if (!settle_) {
        grabber_->push(Grabber::Command::giveBack);
        return;
    }
    settle_(lifetime_.guard([this] {
        if (grabber_) grabber_->push(Grabber::Command::giveBack);
    }));
}

void X11KeyTap::deliver(const KeyEvent& event, std::uint32_t time) {
    if (!grabber_) return;
    const Filter filter = filter_;  // the filter may remove the tap
    const bool pass = !filter || filter(event) == KeyVerdict::pass;
    if (grabber_) grabber_->push(pass ? Grabber::Command::passPress : Grabber::Command::swallowPress, time);
}

}  // namespace quillbin::x11

#include "platform/x11/x11_key_synth.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <utility>

#include "platform/x11/keyboard_map.h"
#include "platform/x11/x11_properties.h"

namespace quillbin::x11 {

namespace {

constexpr int kPollMilliseconds = 15;
constexpr qint64 kMaxWaitMilliseconds = 1000;
// After the modifiers come up, clients still need a moment to take the focus
// back from the hotkey's grab; a chord typed at once is lost.
constexpr int kSettleMilliseconds = 50;

void fakeKey(xcb_connection_t* c, std::uint8_t type, xcb_keycode_t keycode) {
    xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

}  // namespace

X11KeySynth::X11KeySynth(OfferThen offerAsPrimary)
    : connection_(xcb::qtConnection()), offerAsPrimary_(std::move(offerAsPrimary)) {
    poll_.setInterval(kPollMilliseconds);
    QObject::connect(&poll_, &QTimer::timeout, [this] { pollHeldModifiers(); });
}

X11KeySynth::~X11KeySynth() = default;

void X11KeySynth::postPasteChord() {
    if (!connection_) return;
    ++pending_;
    if (waiting_) return;  // typed together with the chord already waiting
    modifierKeys_ = keyboard_map::modifierKeycodes(connection_);
    if (!keyboard_map::anyKeyDown(connection_, modifierKeys_)) {
        typePendingChords();
        return;
    }
    waiting_ = true;
    waited_.start();
    poll_.start();
}

void X11KeySynth::pollHeldModifiers() {
    if (keyboard_map::anyKeyDown(connection_, modifierKeys_) && waited_.elapsed() < kMaxWaitMilliseconds) return;
    poll_.stop();
    QTimer::singleShot(kSettleMilliseconds, &poll_, [this] {
        waiting_ = false;
        typePendingChords();
    });
}

void X11KeySynth::typePendingChords() {
    const int chords = std::exchange(pending_, 0);
    if (!offerAsPrimary_) {
        typeChords(chords);
        return;
    }
    // Typed only once the X server serves the copy: the clipboard is taken on
    // another connection, and a chord that overtook it would paste the copy
    // before, or nothing if the owner changed while the program was reading.
    offerAsPrimary_(lifetime_.guard([this, chords] { typeChords(chords); }));
}

void X11KeySynth::typeChords(int chords) {
    auto* c = connection_;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) return;
    const auto shift = keyboard_map::keycodesFor(c, XK_Shift_L);
    const auto insert = keyboard_map::keycodesFor(c, XK_Insert);
    if (shift.empty() || insert.empty()) return;

    // Every key pressed here is released in the same batch of requests.
    for (int i = 0; i < chords; ++i) {
        fakeKey(c, XCB_KEY_PRESS, shift.front());
        fakeKey(c, XCB_KEY_PRESS, insert.front());
        fakeKey(c, XCB_KEY_RELEASE, insert.front());
        fakeKey(c, XCB_KEY_RELEASE, shift.front());
    }
    xcb_flush(c);
}

}  // namespace quillbin::x11

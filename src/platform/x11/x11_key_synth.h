#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <xcb/xcb.h>

#include <functional>
#include <vector>

#include "base/lifetime.h"
#include "platform/key_synth.h"

namespace quillbin::x11 {

// Pastes with Shift+Insert typed through XTest: GUI toolkits paste the clipboard
// on it, terminals such as xterm paste the primary selection, so the clipboard's
// content is offered as the primary selection too. The chord waits (up to about
// a second, polling) until the user has let go of every modifier key, so a
// still-held hotkey modifier does not turn it into another chord.
class X11KeySynth final : public KeySynth {
public:
    // Puts what this program wrote on the primary selection, then calls its
    // argument once the X server serves the copy.
    using OfferThen = std::function<void(std::function<void()> then)>;
    explicit X11KeySynth(OfferThen offerAsPrimary);
    ~X11KeySynth() override;

    void postPasteChord() override;

private:
    void pollHeldModifiers();
    void typePendingChords();
    void typeChords(int chords);

    xcb_connection_t* connection_ = nullptr;
    OfferThen offerAsPrimary_;
    QTimer poll_;
    QElapsedTimer waited_;
    std::vector<xcb_keycode_t> modifierKeys_;
    int pending_ = 0;
    bool waiting_ = false;  // for held modifiers to come up
    Lifetime lifetime_;
};

}  // namespace quillbin::x11

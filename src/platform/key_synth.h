#pragma once

namespace quillbin {

// Types the platform's paste chord into whatever window has the keyboard focus,
// so that the clipboard's current content lands there. Main thread only.
class KeySynth {
public:
    KeySynth() = default;
    KeySynth(const KeySynth&) = delete;
    KeySynth& operator=(const KeySynth&) = delete;
    virtual ~KeySynth() = default;

    // Fire and forget: failures are silent, and the adapter may finish the work
    // on a later turn of the main queue (for instance once held keys are up).
    virtual void postPasteChord() = 0;

    // True when the chord is typed only once the keyboard focus has left this
    // program's windows, as the desktop reports it: then no fixed wait for the
    // focus to move is needed before posting it.
    virtual bool typesOnceFocusHasMoved() const { return false; }
};

}  // namespace quillbin

#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "platform/key_synth.h"

struct zwp_virtual_keyboard_v1;

namespace quillbin::wayland {

class DataControlPasteboard;
class WaylandConnection;

// Pastes with Shift+Insert typed on a virtual keyboard (the wlroots
// virtual-keyboard protocol) with a keymap of its own holding just those two
// keys. Toolkits paste the clipboard on it, terminals the primary selection, so
// the clipboard's content is offered as the primary selection first.
class WaylandKeySynth final : public KeySynth {
public:
    WaylandKeySynth(WaylandConnection& connection, DataControlPasteboard& pasteboard);
    ~WaylandKeySynth() override;

    // False when the compositor offers no virtual keyboard: then nothing is typed.
    bool available() const { return keyboard_ != nullptr; }
    void postPasteChord() override;

private:
    void typeWhenFocusHasLeft();
    void typeChord();

    WaylandConnection& connection_;
    DataControlPasteboard& pasteboard_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    QTimer settle_;
    QElapsedTimer waited_;
};

}  // namespace quillbin::wayland

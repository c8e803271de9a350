#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <string_view>

#include "platform/key_synth.h"

struct zwp_virtual_keyboard_v1;

namespace quillbin::wayland {

class DataControlPasteboard;
class WaylandConnection;

// Pastes with Shift+Insert typed on a virtual keyboard (the wlroots
// virtual-keyboard protocol) with a keymap of its own holding just those two
// keys and an unused one above them. Toolkits paste the clipboard on it, terminals the primary selection, so
// the clipboard's content is offered as the primary selection first.
class WaylandKeySynth final : public KeySynth {
public:
    WaylandKeySynth(WaylandConnection& connection, DataControlPasteboard& pasteboard);
    ~WaylandKeySynth() override;

    // False when the compositor offers no virtual keyboard: then nothing is typed.
    bool available() const { return keyboard_ != nullptr; }
    void postPasteChord() override;

    // Lets go of the virtual keyboard (its connection is being closed), and
    // makes it anew on the connection made again.
    void detach();
    void attach();

    // The keymap uploaded to the virtual keyboard.
    static std::string_view keymap();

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

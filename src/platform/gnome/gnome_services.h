#pragma once

#include <string>

#include "platform/key_synth.h"
#include "platform/gnome/gnome_pasteboard.h"
#include "platform/gnome/shell_extension.h"

namespace quillbin::gnome {

// Pastes by having the shell type Shift+Insert once the panel has let go of
// the focus and the clipboard's content has landed (the shell waits for both);
// terminals paste the primary selection on it, so the content is offered there
// too. The offers go out first, on the same bus connection as the chord.
class GnomeKeySynth final : public KeySynth {
public:
    GnomeKeySynth(ShellExtension& extension, GnomePasteboard& pasteboard)
        : extension_(extension), pasteboard_(pasteboard) {}
    void postPasteChord() override {
        pasteboard_.offerWrittenNow();
        pasteboard_.mirrorToPrimary();
        extension_.typePasteChord();
    }
    bool typesOnceFocusHasMoved() const override { return true; }

private:
    ShellExtension& extension_;
    GnomePasteboard& pasteboard_;
};

// The panel window's title, by which the extension finds it to place it.
inline constexpr const char* kPanelTitle = "Quillbin";

// What a GNOME user without the extension is told once, in a notification
// (and again from the menu's warning entry).
struct FallbackTexts {
    std::string title;
    std::string body;
};
FallbackTexts fallbackTexts(bool reloginNeeded);

}  // namespace quillbin::gnome

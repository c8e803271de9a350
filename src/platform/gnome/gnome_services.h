#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/alerts.h"
#include "platform/key_synth.h"
#include "platform/logger.h"
#include "platform/notifications.h"
#include "platform/gnome/extension_probe.h"
#include "platform/gnome/gnome_accessibility.h"
#include "platform/gnome/gnome_hotkey_service.h"
#include "platform/gnome/gnome_pasteboard.h"
#include "platform/gnome/shell_extension.h"

namespace quillbin::gnome {

// Pastes by having the shell type Shift+Insert once the panel has let go of
// the focus; terminals paste the primary selection on it, so the clipboard's
// content is offered there too.
class GnomeKeySynth final : public KeySynth {
public:
    GnomeKeySynth(ShellExtension& extension, GnomePasteboard& pasteboard)
        : extension_(extension), pasteboard_(pasteboard) {}
    void postPasteChord() override {
        pasteboard_.mirrorToPrimary();
        extension_.typePasteChord();
    }

private:
    ShellExtension& extension_;
    GnomePasteboard& pasteboard_;
};

// The GNOME Shell side of the platform, through Quillbin's shell extension.
struct GnomeServices {
    std::unique_ptr<ShellExtension> extension;
    std::unique_ptr<GnomePasteboard> pasteboard;
    std::unique_ptr<GnomeKeySynth> keySynth;
    std::unique_ptr<GnomeHotKeyService> hotKeys;
    std::unique_ptr<GnomeAccessibility> accessibility;

    // Centres the shown panel window on the pointer and gives it the focus.
    void placePanel();
};

// What a GNOME Shell session offers this program.
struct GnomeStart {
    bool gnome = false;                       // GNOME Shell on Wayland
    std::unique_ptr<GnomeServices> services;  // when the extension answers
    // Without the extension: what the user is told (once), and the accessibility
    // that carries it; the X11 back end through XWayland does the rest.
    std::unique_ptr<GnomeAccessibility> fallbackAccessibility;
    bool reloginNeeded = false;  // the shell loads the extension at the next login
};

// Under GNOME Shell on Wayland: the extension's services where the probe
// found it answering. The choice and its reason are logged once.
GnomeStart startGnome(const ExtensionProbe& probe, Logger& logger);

// Without the extension: says once in a notification what is missing and what
// to do, and lets the menu's warning entry show it in an alert.
void explainFallback(GnomeStart& start, Notifications& notifications, Alerts& alerts);

struct FallbackTexts {
    std::string title;
    std::string body;
};
FallbackTexts fallbackTexts(bool reloginNeeded);

}  // namespace quillbin::gnome

#include "hotkeys/paster.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/platform_texts.h"
#include "store/clipboard_store.h"

namespace quillbin {

namespace {

std::optional<PasterServices> services;
bool askedThisSession = false;

constexpr const char* kPermissionMessage = "클립보드에 복사했어요";
constexpr std::string_view kPermissionInformative = platform_texts::shown(platform_texts::kPastePermissionInformative);

}  // namespace

void Paster::install(PasterServices installed) { services.emplace(installed); }

void Paster::uninstall() { services.reset(); }

void Paster::paste(const ClipItem& item, bool plainText, double delaySeconds) {
    if (!services) return;
    if (!ClipboardStore::shared().copyToPasteboard(item, plainText)) {
        services->alerts.beep();
        return;
    }
    if (!services->accessibility.trusted()) {
        askForPermission();
        return;
    }
    // NaN and negative delays mean "as soon as possible". The delay lets the
    // focus move back to the application pasted into; a platform that waits
    // for the focus itself needs none.
    const bool waited = delaySeconds > 0 && !services->keySynth.typesOnceFocusHasMoved();
    const Seconds delay{waited ? delaySeconds : 0.0};
    // Looks the services up when it fires, so a reinstall never leaves it dangling.
    services->queue
        .asyncAfter(delay,
                    [] {
                        if (services) services->keySynth.postPasteChord();
                    })
        .release();
}

void Paster::askForPermission() {
    if (askedThisSession || !services) return;
    askedThisSession = true;  // before showing, so no answer brings the alert back
    services->alerts.bringAppToFront();
    const auto informative =
        services->accessibility.untrustedExplanation().value_or(std::string(kPermissionInformative));
    const int answer =
        services->alerts.runModal(kPermissionMessage, informative, platform_texts::settingsAlertButtons());
    if (answer == Alerts::kFirstButton && platform_texts::offersSettings()) {
        services->accessibility.prompt();
        openAccessibilitySettings();
    }
}

void Paster::openAccessibilitySettings() {
    if (services) services->accessibility.openSettings();
}

void Paster::resetAskedThisSessionForTesting() { askedThisSession = false; }

}  // namespace quillbin

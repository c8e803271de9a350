#include "hotkeys/paster.h"

#include <optional>
#include <string>
#include <vector>

#include "store/clipboard_store.h"

namespace quillbin {

namespace {

std::optional<PasterServices> services;
bool askedThisSession = false;

constexpr const char* kPermissionMessage = "클립보드에 복사했어요";
constexpr const char* kPermissionInformative =
    "⌘V로 붙여넣을 수 있어요.\n\n"
    "선택하자마자 바로 붙여넣기까지 하려면 시스템 설정 › 개인정보 보호 및 보안 › 손쉬운 사용에서 "
    "Quillbin를 켜 주세요.";
constexpr const char* kOpenSettingsButton = "설정 열기";
constexpr const char* kLaterButton = "나중에";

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
    // NaN and negative delays mean "as soon as possible".
    const Seconds delay{delaySeconds > 0 ? delaySeconds : 0.0};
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
    const int answer = services->alerts.runModal(kPermissionMessage, kPermissionInformative,
                                                 {kOpenSettingsButton, kLaterButton});
    if (answer == Alerts::kFirstButton) {
        services->accessibility.prompt();
        openAccessibilitySettings();
    }
}

void Paster::openAccessibilitySettings() {
    if (services) services->accessibility.openSettings();
}

void Paster::resetAskedThisSessionForTesting() { askedThisSession = false; }

}  // namespace quillbin

#include "platform/gnome/gnome_services.h"

namespace quillbin::gnome {

namespace {

constexpr const char* kPanelTitle = "Quillbin";

std::unique_ptr<GnomeServices> servicesOn(std::unique_ptr<ShellExtension> extension) {
    auto services = std::make_unique<GnomeServices>();
    services->extension = std::move(extension);
    services->pasteboard = std::make_unique<GnomePasteboard>(*services->extension);
    services->keySynth = std::make_unique<GnomeKeySynth>(*services->extension, *services->pasteboard);
    services->hotKeys = std::make_unique<GnomeHotKeyService>(*services->extension);
    services->accessibility = std::make_unique<GnomeAccessibility>(std::nullopt);
    return services;
}

}  // namespace

void GnomeServices::placePanel() { extension->placeWindow(QString::fromLatin1(kPanelTitle)); }

FallbackTexts fallbackTexts(bool reloginNeeded) {
    FallbackTexts texts;
    texts.title = reloginNeeded ? "로그아웃했다가 다시 로그인하면 설정이 끝나요" : "GNOME 확장이 꺼져 있어요";
    texts.body = std::string(reloginNeeded ? "Quillbin의 GNOME 확장은 다음 로그인부터 동작해요. "
                                           : "Quillbin의 GNOME 확장이 동작하지 않아요. ") +
                 "그동안 복사한 내용은 기록하지만 고른 항목을 바로 붙여넣지는 못하니 Ctrl+V로 붙여넣어 주세요. "
                 "단축키로 패널을 열려면 설정 › 키보드 › 사용자 지정 단축키에 "
                 "\"quillbin --toggle-panel\" 명령을 추가해 주세요.";
    return texts;
}

GnomeStart startGnome(const ExtensionProbe& probe, Logger& logger) {
    GnomeStart start;
    start.gnome = probe.gnome;
    start.reloginNeeded = probe.reloginNeeded;
    if (!start.gnome) return start;
    std::string failure = probe.failure;
    if (probe.answering) {
        if (auto extension = ShellExtension::connect(failure)) {
            logger.log(LogLevel::Default, "platform: GNOME Shell on Wayland, through Quillbin's shell extension");
            start.services = servicesOn(std::move(extension));
            return start;
        }
    }
    logger.log(LogLevel::Error, "platform: GNOME Shell on Wayland without Quillbin's shell extension (" + failure +
                                    "); X11 through XWayland: copies are recorded, pasting is by hand");
    start.fallbackAccessibility = std::make_unique<GnomeAccessibility>(fallbackTexts(start.reloginNeeded).body);
    return start;
}

void explainFallback(GnomeStart& start, Notifications& notifications, Alerts& alerts) {
    if (!start.fallbackAccessibility) return;
    const auto texts = fallbackTexts(start.reloginNeeded);
    start.fallbackAccessibility->setExplanationAlert([&alerts, texts] {
        alerts.bringAppToFront();
        alerts.runModal(texts.title, texts.body, {});
    });
    notifications.post("gnome-limits", texts.title, texts.body, NotificationSound::none);
}

}  // namespace quillbin::gnome

#include "app/session_platform.h"

#include <QString>

#include <cstdlib>
#include <string>

#include "desktop/test_hooks.h"
#include "platform/gnome/gnome_accessibility.h"
#include "platform/gnome/gnome_hotkey_service.h"
#include "platform/gnome/gnome_pasteboard.h"
#include "platform/gnome/gnome_services.h"
#include "platform/gnome/shell_extension.h"
#include "platform/linux/portal/portal_hotkey_service.h"
#include "platform/log_messages.h"
#include "platform/wayland/wayland_services.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_file_manager_bridge.h"
#include "platform/x11/x11_hotkey_service.h"
#include "platform/x11/x11_key_synth.h"
#include "platform/x11/x11_key_tap.h"
#include "platform/x11/x11_pasteboard.h"
#include "platform/x11/x11_workspace.h"

namespace quillbin::app {

namespace {

// The end-to-end tests' override of the detected session; the installed
// program reads no such switch.
const char* forcedByTestSwitch() {
#if QUILLBIN_TEST_HOOKS
    return std::getenv("QUILLBIN_TEST_SESSION");
#else
    return nullptr;
#endif
}

// The X11 session: every service on the X server Qt draws on (`gnomeShell`:
// GNOME Shell's XWayland).
class X11SessionPlatform final : public SessionPlatform {
public:
    explicit X11SessionPlatform(Logger& logger, bool gnomeShell = false)
        : pasteboard_(&logger, [this] { accessibility_.connectionLost(); }, gnomeShell),
          keySynth_([this](std::function<void()> then) { pasteboard_.offerAsPrimary(std::move(then)); }) {
        keyTap_.onAnswered(desktop::grabAnswerReporter());
        // A broken X connection under the clipboard or the key tap turns the warning on.
        keyTap_.reportConnectionLoss(logger, [this] { accessibility_.connectionLost(); });
        keyTap_.settleBeforeGivingBack(
            [this](std::function<void()> then) { pasteboard_.whenLookedAt(std::move(then)); });
    }

    SessionBackEnd backEnd() const override { return SessionBackEnd::x11; }
    Pasteboard& pasteboard() override { return pasteboard_; }
    Workspace& workspace() override { return workspace_; }
    Accessibility& accessibility() override { return accessibility_; }
    HotKeyService& hotKeys() override { return hotKeys_; }
    KeySynth& keySynth() override { return keySynth_; }
    KeyTap& pasteChordTap() override { return keyTap_; }
    FileManagerBridge& fileManagerBridge() override { return fileManagerBridge_; }

    // The accessibility bus is reached once, early, not while a key press waits.
    void started(Notifications&, Alerts&) override { accessibility_.connectEarly(); }

private:
    x11::X11Accessibility accessibility_;  // first: the others report a lost X connection to it
    x11::X11Pasteboard pasteboard_;
    x11::X11Workspace workspace_;
    x11::X11HotKeyService hotKeys_;
    x11::X11KeySynth keySynth_;
    x11::X11KeyTap keyTap_;
    x11::X11FileManagerBridge fileManagerBridge_;
};

// The Wayland session: the clipboard and the paste keys on this program's own
// compositor connection, the hotkey through the desktop's portal. What Wayland
// gives a client no way to do (know the frontmost program, grab a key, watch
// the paste chord) is done through XWayland for the programs it runs.
class WaylandSessionPlatform final : public SessionPlatform {
public:
    WaylandSessionPlatform(std::unique_ptr<wayland::WaylandServices> services, Logger& logger)
        : services_(std::move(services)), portalHotKeys_(x11HotKeys_, logger) {
        // Wayland sessions may well run no XWayland: a refused tap is no error there.
        keyTap_.expectAbsence();
        keyTap_.onAnswered(desktop::grabAnswerReporter());
        keyTap_.reportConnectionLoss(logger, [] {});
        logger.log(LogLevel::Default, log_message::waylandThroughXWayland);
    }

    SessionBackEnd backEnd() const override { return SessionBackEnd::wayland; }
    Pasteboard& pasteboard() override { return *services_->pasteboard; }
    Workspace& workspace() override { return workspace_; }
    Accessibility& accessibility() override { return *services_->accessibility; }
    HotKeyService& hotKeys() override { return portalHotKeys_; }
    KeySynth& keySynth() override { return services_->pasteKeys(); }
    KeyTap& pasteChordTap() override { return keyTap_; }
    FileManagerBridge& fileManagerBridge() override { return fileManagerBridge_; }

    void started(Notifications& notifications, Alerts& alerts) override {
        services_->explainLimits(notifications, alerts);
    }

private:
    std::unique_ptr<wayland::WaylandServices> services_;
    x11::X11Workspace workspace_;
    // The grab through XWayland is what is left where the portal cannot bind.
    x11::X11HotKeyService x11HotKeys_;
    linux_desktop::portal::PortalHotKeyService portalHotKeys_;
    x11::X11KeyTap keyTap_;
    x11::X11FileManagerBridge fileManagerBridge_;
};


// GNOME Shell on Wayland, through this program's shell extension: the shell
// reads and sets the clipboard, types the paste chord, binds the hotkey and
// places the panel. The frontmost program and the file-manager paste go
// through XWayland for the programs it runs, as on other Wayland desktops.
class GnomeSessionPlatform final : public SessionPlatform {
public:
    GnomeSessionPlatform(std::unique_ptr<gnome::ShellExtension> extension, Logger& logger)
        : extension_(std::move(extension)),
          pasteboard_(*extension_, logger),
          keySynth_(*extension_, pasteboard_),
          hotKeys_(*extension_),
          accessibility_() {
        keyTap_.expectAbsence();
        keyTap_.onAnswered(desktop::grabAnswerReporter());
        keyTap_.reportConnectionLoss(logger, [] {});
    }

    SessionBackEnd backEnd() const override { return SessionBackEnd::gnome; }
    Pasteboard& pasteboard() override { return pasteboard_; }
    Workspace& workspace() override { return workspace_; }
    Accessibility& accessibility() override { return accessibility_; }
    HotKeyService& hotKeys() override { return hotKeys_; }
    KeySynth& keySynth() override { return keySynth_; }
    KeyTap& pasteChordTap() override { return keyTap_; }
    FileManagerBridge& fileManagerBridge() override { return fileManagerBridge_; }

    void started(Notifications&, Alerts&) override {}
    // Centred on the pointer, with the keyboard focus.
    void panelShown() override { extension_->placeWindow(QString::fromLatin1(gnome::kPanelTitle)); }

private:
    std::unique_ptr<gnome::ShellExtension> extension_;
    gnome::GnomePasteboard pasteboard_;
    gnome::GnomeKeySynth keySynth_;
    gnome::GnomeHotKeyService hotKeys_;
    gnome::GnomeAccessibility accessibility_;
    x11::X11Workspace workspace_;
    x11::X11KeyTap keyTap_;
    x11::X11FileManagerBridge fileManagerBridge_;
};

// GNOME Shell without the extension (not installed, turned off, or loaded
// only from the next login): the X11 back end through XWayland records and
// restores copies, but types nor grabs nothing over Wayland windows. The user
// is told once, in a notification, what is missing and what to do, and the
// menu's warning entry shows it again; nothing claims a paste. The text GNOME
// puts back after a copy not to be kept is known there too (GnomePutBackWatch).
class GnomeFallbackPlatform final : public SessionPlatform {
public:
    GnomeFallbackPlatform(Logger& logger, bool reloginNeeded)
        : x11_(logger, true),
          texts_(gnome::fallbackTexts(reloginNeeded)),
          accessibility_(texts_.title, texts_.body) {}

    SessionBackEnd backEnd() const override { return SessionBackEnd::x11; }
    Pasteboard& pasteboard() override { return x11_.pasteboard(); }
    Workspace& workspace() override { return x11_.workspace(); }
    Accessibility& accessibility() override { return accessibility_; }
    HotKeyService& hotKeys() override { return x11_.hotKeys(); }
    KeySynth& keySynth() override { return x11_.keySynth(); }
    KeyTap& pasteChordTap() override { return x11_.pasteChordTap(); }
    FileManagerBridge& fileManagerBridge() override { return x11_.fileManagerBridge(); }

    void started(Notifications& notifications, Alerts& alerts) override {
        x11_.started(notifications, alerts);
        accessibility_.setExplanationAlert([&alerts, this] {
            alerts.bringAppToFront();
            alerts.runModal(texts_.title, texts_.body, {});
        });
        notifications.post("gnome-limits", texts_.title, texts_.body, NotificationSound::none);
    }

private:
    X11SessionPlatform x11_;
    const gnome::FallbackTexts texts_;
    gnome::GnomeAccessibility accessibility_;
};

}  // namespace

SessionDetection SessionPlatform::detect(std::optional<SessionBackEnd> forced) {
    SessionDetection detected;
    detected.choice = chooseSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"),
                                    forcedByTestSwitch(), std::getenv("XDG_CURRENT_DESKTOP"));
    if (forced) detected.choice = {*forced, "chosen by the caller"};
    if (detected.choice.backEnd == SessionBackEnd::gnome) {
        detected.gnomeExtension = gnome::probeExtension();
        // GNOME offers Wayland clients no clipboard or keyboard protocol, and
        // its RemoteDesktop portal would ask at every start: without the
        // extension the X11 back end runs, and Qt must be on XWayland with it.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!detected.gnomeExtension->answering && (!platform || std::string_view(platform).starts_with("wayland"))) {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
    }
    return detected;
}

std::unique_ptr<SessionPlatform> SessionPlatform::build(Logger& logger, const std::filesystem::path& configDir,
                                                        const SessionDetection& detected) {
    const SessionChoice& choice = detected.choice;
    if (choice.backEnd == SessionBackEnd::gnome) {
        const gnome::ExtensionProbe probe = detected.gnomeExtension.value_or(gnome::probeExtension());
        std::string failure = probe.failure;
        if (probe.answering) {
            if (auto extension = gnome::ShellExtension::connect(failure)) {
                logger.log(LogLevel::Default, log_message::platformGnome(choice.reason));
                return std::make_unique<GnomeSessionPlatform>(std::move(extension), logger);
            }
        }
        logger.log(LogLevel::Error, log_message::gnomeWithoutExtension(choice.reason, failure));
        return std::make_unique<GnomeFallbackPlatform>(logger, probe.reloginNeeded);
    }
    if (choice.backEnd == SessionBackEnd::wayland) {
        if (auto services = wayland::WaylandServices::start(logger, choice.reason, configDir)) {
            return std::make_unique<WaylandSessionPlatform>(std::move(services), logger);
        }
        // WaylandServices::start logged why; X11 through XWayland is what is left.
    } else {
        logger.log(LogLevel::Default, log_message::platformX11(choice.reason));
    }
    return std::make_unique<X11SessionPlatform>(logger);
}

}  // namespace quillbin::app

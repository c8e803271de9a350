#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/session_choice.h"
#include "platform/gnome/extension_probe.h"
#include "platform/accessibility.h"
#include "platform/alerts.h"
#include "platform/file_manager_bridge.h"
#include "platform/hotkey_service.h"
#include "platform/key_synth.h"
#include "platform/key_tap.h"
#include "platform/logger.h"
#include "platform/notifications.h"
#include "platform/pasteboard.h"
#include "platform/workspace.h"

namespace quillbin::app {

// The session as found before the Qt application exists.
struct SessionDetection {
    SessionChoice choice;
    // Under GNOME Shell: what the shell says of this program's extension.
    std::optional<gnome::ExtensionProbe> gnomeExtension;
};

// The services of the session this program runs in, built for that session's
// back end only. The one place that knows which back ends exist.
class SessionPlatform {
public:
    SessionPlatform() = default;
    SessionPlatform(const SessionPlatform&) = delete;
    SessionPlatform& operator=(const SessionPlatform&) = delete;
    virtual ~SessionPlatform() = default;

    // Called before the Qt application is made: detects the session (or takes
    // `forced`; in test builds also the QUILLBIN_TEST_SESSION switch). Under
    // GNOME Shell it asks for this program's extension (turning it on where the
    // shell has it off); where it does not answer, Qt is put on XWayland, as
    // the X11 back end then runs there.
    static SessionDetection detect(std::optional<SessionBackEnd> forced = std::nullopt);
    // Builds the detected session's services and logs the choice, and each
    // fallback, once. A Wayland session whose compositor cannot be reached,
    // and GNOME Shell without the extension, run the X11 back end (through
    // XWayland).
    static std::unique_ptr<SessionPlatform> build(Logger& logger, const std::filesystem::path& configDir,
                                                  const SessionDetection& detected);

    virtual SessionBackEnd backEnd() const = 0;
    virtual Pasteboard& pasteboard() = 0;
    virtual Workspace& workspace() = 0;
    virtual Accessibility& accessibility() = 0;
    virtual HotKeyService& hotKeys() = 0;
    virtual KeySynth& keySynth() = 0;
    virtual KeyTap& pasteChordTap() = 0;
    virtual FileManagerBridge& fileManagerBridge() = 0;

    // Once the program has started: what the session lacks is told the user,
    // and slow connections are made ahead of their first use.
    virtual void started(Notifications& notifications, Alerts& alerts) = 0;
    // Each time the panel window has been shown: a desktop that lets no
    // program place its own windows (GNOME Shell) has it placed here.
    virtual void panelShown() {}
};

}  // namespace quillbin::app

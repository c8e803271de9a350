#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/session_choice.h"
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

// The services of the session this program runs in, built for that session's
// back end only. The one place that knows which back ends exist.
class SessionPlatform {
public:
    SessionPlatform() = default;
    SessionPlatform(const SessionPlatform&) = delete;
    SessionPlatform& operator=(const SessionPlatform&) = delete;
    virtual ~SessionPlatform() = default;

    // Detects the session (or takes `forced`; in test builds also the
    // QUILLBIN_TEST_SESSION switch), builds its services and logs the choice,
    // and each fallback, once. A Wayland session whose compositor cannot be
    // reached runs the X11 back end (through XWayland).
    static std::unique_ptr<SessionPlatform> build(Logger& logger, const std::filesystem::path& configDir,
                                                  std::optional<SessionBackEnd> forced = std::nullopt);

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
};

}  // namespace quillbin::app

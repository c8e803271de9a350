#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/alerts.h"
#include "platform/logger.h"
#include "platform/notifications.h"
#include "platform/wayland/connection_keeper.h"
#include "platform/wayland/data_control_pasteboard.h"
#include "platform/wayland/wayland_accessibility.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/linux/portal/portal_key_synth.h"
#include "platform/wayland/wayland_key_synth.h"

namespace quillbin::wayland {

// The Wayland side of the platform, on one connection of this program's own.
struct WaylandServices {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<DataControlPasteboard> pasteboard;
    std::unique_ptr<WaylandKeySynth> keySynth;
    // Where the compositor offers no virtual keyboard: the desktop's
    // RemoteDesktop portal, its grant kept in `configDir`.
    std::unique_ptr<linux_desktop::portal::PortalKeySynth> portalKeySynth;
    std::unique_ptr<WaylandAccessibility> accessibility;
    std::unique_ptr<ConnectionKeeper> keeper;

    // Nothing when no compositor answers. `why` says why the session is taken
    // for a Wayland one; the choice, and what the compositor lacks, are logged
    // once either way.
    static std::unique_ptr<WaylandServices> start(Logger& logger, const std::string& why,
                                                  const std::filesystem::path& configDir);

    // The virtual keyboard where there is one, else the portal's.
    KeySynth& pasteKeys();

    // When the compositor withholds capture or paste: says so once in a
    // notification (after the portal's answer, if one is awaited), and lets the
    // menu's warning entry explain it in an alert.
    void explainLimits(Notifications& notifications, Alerts& alerts);
};

}  // namespace quillbin::wayland

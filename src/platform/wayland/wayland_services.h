#pragma once

#include <memory>

#include "platform/alerts.h"
#include "platform/logger.h"
#include "platform/notifications.h"
#include "platform/wayland/data_control_pasteboard.h"
#include "platform/wayland/wayland_accessibility.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_key_synth.h"

namespace quillbin::wayland {

// The Wayland side of the platform, on one connection of this program's own.
struct WaylandServices {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<DataControlPasteboard> pasteboard;
    std::unique_ptr<WaylandKeySynth> keySynth;
    std::unique_ptr<WaylandAccessibility> accessibility;

    // Nothing when the session is not a Wayland one or no compositor answers;
    // the choice, and what the compositor lacks, are logged once either way.
    static std::unique_ptr<WaylandServices> start(Logger& logger);

    // When the compositor withholds capture or paste: says so once in a
    // notification, and lets the menu's warning entry explain it in an alert.
    void explainLimits(Notifications& notifications, Alerts& alerts);
};

}  // namespace quillbin::wayland

#pragma once

#include <QTimer>

#include <chrono>
#include <string>

#include "platform/logger.h"

namespace quillbin::wayland {

class DataControlPasteboard;
class WaylandAccessibility;
class WaylandConnection;
class WaylandKeySynth;

// Keeps this program's connection to the compositor up. When it is lost (the
// compositor dropped it, the seat went away, or data-control was ended), the
// loss is logged once, the warning mark goes on, the clipboard and the
// keyboard let go of their objects, and a new connection is tried, at growing
// intervals, until one holds; once it has held for a while the mark goes off
// and that is logged too. The program itself carries on throughout. A
// compositor that gave up on the connection without closing it (libwayland
// 1.21 stops writing to a client whose socket filled, and closes it at its
// next request) is found by a request sent every few seconds.
class ConnectionKeeper {
public:
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kLongestRetry{10000};
    static constexpr std::chrono::milliseconds kHeld{10000};
    static constexpr std::chrono::milliseconds kPing{5000};

    // `heldFor`: how long a new connection must last before the loss is over.
    ConnectionKeeper(WaylandConnection& connection, DataControlPasteboard& pasteboard, WaylandKeySynth& keySynth,
                     WaylandAccessibility& accessibility, Logger& logger, std::chrono::milliseconds heldFor = kHeld);
    ConnectionKeeper(const ConnectionKeeper&) = delete;
    ConnectionKeeper& operator=(const ConnectionKeeper&) = delete;

private:
    void lost(const std::string& why);
    void retry();
    void held();

    WaylandConnection& connection_;
    DataControlPasteboard& pasteboard_;
    WaylandKeySynth& keySynth_;
    WaylandAccessibility& accessibility_;
    Logger& logger_;
    QTimer retry_;
    QTimer held_;
    QTimer ping_;  // finds a connection the compositor gave up on without closing it
    std::chrono::milliseconds heldFor_;
    std::chrono::milliseconds delay_ = kFirstRetry;
    bool reported_ = false;
};

}  // namespace quillbin::wayland

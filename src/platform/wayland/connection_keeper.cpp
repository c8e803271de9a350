/*
 * Recovery runs on timers: a loss detaches clipboard and keyboard and schedules a retry, a
 * successful reconnect attaches them again and starts a hold, and the loss is over once that hold
 * runs out. The delay and the reported flag carry over failed attempts and short-lived connections
 * alike, as both are reset only at the end of a hold.
 */
#include "platform/wayland/connection_keeper.h"

#include <algorithm>

#include "platform/log_messages.h"
#include "platform/wayland/data_control_pasteboard.h"
#include "platform/wayland/wayland_accessibility.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_key_synth.h"

namespace quillbin::wayland {

ConnectionKeeper::ConnectionKeeper(WaylandConnection& connection, DataControlPasteboard& pasteboard,
                                   WaylandKeySynth& keySynth, WaylandAccessibility& accessibility, Logger& logger,
                                   std::chrono::milliseconds heldFor)
    : connection_(connection),
      pasteboard_(pasteboard),
      keySynth_(keySynth),
      accessibility_(accessibility),
      logger_(logger),
      heldFor_(heldFor) {
    retry_.setSingleShot(true);
    held_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] { retry(); });
    QObject::connect(&held_, &QTimer::timeout, [this] { held(); });
    connection_.onLost([this](const std::string& why) { lost(why); });
    QObject::connect(&ping_, &QTimer::timeout, [this] { connection_.ping(); });
    ping_.start(kPing);
    pasteboard_.onFinished([this] { connection_.lose("the compositor ended data-control"); });
}

void ConnectionKeeper::lost(const std::string& why) {
    // A connection that keeps being dropped (a copy the compositor cannot hand
    // over, announced again to each new one) is one loss, said once.
    if (!reported_) logger_.log(LogLevel::Error, log_message::waylandConnectionLost(why));
    reported_ = true;
    accessibility_.setConnectionLost(true);
    // A hold begun for an earlier connection must not run out and end this loss.
    held_.stop();
    pasteboard_.detach();
    keySynth_.detach();
    // The current delay is used, then doubled for the next attempt: 500, 1000, 2000, 4000, 8000,
    // then 10000 ms.
    retry_.start(delay_);
    delay_ = std::min(delay_ * 2, kLongestRetry);
}

void ConnectionKeeper::retry() {
    std::string failure;
    if (!connection_.reconnect(failure)) {
        retry_.start(delay_);
        delay_ = std::min(delay_ * 2, kLongestRetry);
        return;
    }
    // The pasteboard's attach() returns early while it has a device, so lost() must have detached
    // it first.
    pasteboard_.attach();
    keySynth_.attach();
    held_.start(heldFor_);
}

void ConnectionKeeper::held() {
    if (!connection_.alive()) return;
    delay_ = kFirstRetry;
    accessibility_.setConnectionLost(false);
    // Clearing the flag lets the next loss be logged.
    if (std::exchange(reported_, false)) logger_.log(LogLevel::Default, log_message::waylandConnectedAgain);
}

}  // namespace quillbin::wayland

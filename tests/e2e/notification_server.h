#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace quillbin::e2e {

// Runs a command-line client in the session (dunstctl, dbus-send, …) and returns
// what it printed; nothing when it could not start or did not end within `timeout`.
std::optional<std::string> runClient(XSession& session, const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout = 20s);

// dunst as the session's notification server, with notifications that stay on
// screen until they are closed. Returns once it owns org.freedesktop.Notifications
// on the session bus; nullptr (and a test failure) when it does not come up.
Process* startDunst(XSession& session);

}  // namespace quillbin::e2e

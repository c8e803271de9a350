/*
 * Starts dunst in a test session and runs short-lived clients there; startDunst relies on such a
 * client too, asking the bus again and again until the notification name has an owner.
 */
#include "notification_server.h"

#include <fstream>

namespace quillbin::e2e {

namespace {

// Without timeouts a notification stays until it is acted on or closed, however
// long a test under sanitizers takes.
constexpr const char* kDunstConfig = R"([global]
    idle_threshold = 0
    show_indicators = false
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
)";

bool notificationServerOnBus(XSession& session) {
    const auto reply = runClient(session, {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                           "string:org.freedesktop.Notifications"});
    // A client that failed to start or timed out counts as "not yet", so the caller's polling
    // simply goes on.
    return reply && reply->find("boolean true") != std::string::npos;
}

}  // namespace

std::optional<std::string> runClient(XSession& session, const std::vector<std::string>& argv,
                                     std::chrono::milliseconds timeout) {
    static int runs = 0;
    // The third run overall, of /usr/bin/dunstctl, is named client-3-dunstctl: the counter keeps
    // repeated runs apart.
    const std::string program = argv.empty() ? "client" : std::filesystem::path(argv.front()).filename().string();
    Process* client = session.start("client-" + std::to_string(++runs) + "-" + program, argv);
    // Only ending in time matters; a client that exits with an error still has its output
    // returned.
    if (!client || !client->wait(timeout)) return std::nullopt;
    return client->log();
}

Process* startDunst(XSession& session) {
    const auto config = session.root() / "dunstrc";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // dunst reads it.
    std::ofstream(config) << kDunstConfig;
    Process* dunst = session.start("dunst", {"dunst", "-config", config.string()});
    if (!dunst || !waitFor([&] { return notificationServerOnBus(session); }, 20s)) {
        ADD_FAILURE() << "dunst did not take org.freedesktop.Notifications"
                      << (dunst ? ":\n" + dunst->log() : std::string());
        return nullptr;
    }
    return dunst;
}

}  // namespace quillbin::e2e

/*
 * Turns command-line options into panel commands and, in the running instance, receives those
 * commands over the session bus. The Receiver claims the object path and the service name, and
 * handleMessage() checks each call's interface, member and calling user before it runs the
 * matching callback. An instance that does not get the name stays unregistered and receives
 * nothing under it.
 */
#include "desktop/panel_commands.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

#include <cstring>

namespace quillbin::desktop::panel_commands {

std::optional<Command> fromArguments(int argc, char** argv) {
    // Starts after the program name; the first known option wins and other arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--toggle-panel") == 0) return Command::toggle;
        if (std::strcmp(argv[i], "--show-panel") == 0) return Command::show;
    }
    return std::nullopt;
}

Receiver::Receiver(std::function<void()> toggle, std::function<void()> show)
    : toggle_(std::move(toggle)), show_(std::move(show)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The object comes before the name, so whoever finds the name also finds something that
    // answers.
    if (!bus.registerVirtualObject(kPath, this)) return;
    registered_ = bus.registerService(kService);
    if (!registered_) bus.unregisterObject(kPath);
}

Receiver::~Receiver() {
    // After a failed registration the constructor has left nothing behind, and the name may belong
    // to another instance.
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    bus.unregisterService(kService);
}

QString Receiver::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"io.github.quillbin.Quillbin.Panel\">"
        "<method name=\"TogglePanel\"/><method name=\"ShowPanel\"/>"
        "</interface>");
}

bool Receiver::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != QLatin1String(kInterface)) {
        // False leaves the message to QtDBus, which answers with its own error.
        return false;
    }
    const QString member = message.member();
    if (member != QLatin1String(kToggleMember) && member != QLatin1String(kShowMember)) return false;
    // The session bus is the user's own, but a bus may be shared: only this
    // user's programs may open the history.
    const auto caller = connection.interface()->serviceUid(message.service());
    // The lookup also fails when the caller has already left the bus; an unknown user is refused
    // like a foreign one.
    if (!caller.isValid() || caller.value() != ::getuid()) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied, "not this user's program"));
        return true;
    }
    // Answered before the callback runs, so the waiting command does not depend on how long the
    // panel takes to open.
    connection.send(message.createReply());
    if (member == QLatin1String(kToggleMember)) {
        if (toggle_) toggle_();
    } else if (show_) {
        show_();
    }
    return true;
}

}  // namespace quillbin::desktop::panel_commands

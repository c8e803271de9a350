#include "desktop/panel_commands.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

#include <cstring>

namespace quillbin::desktop::panel_commands {

namespace {

constexpr const char* kToggle = "TogglePanel";
constexpr const char* kShow = "ShowPanel";
constexpr int kAnswerTimeoutMs = 10000;

}  // namespace

std::optional<Command> fromArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--toggle-panel") == 0) return Command::toggle;
        if (std::strcmp(argv[i], "--show-panel") == 0) return Command::show;
    }
    return std::nullopt;
}

std::optional<std::string> send(Command command) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return "Quillbin: the session bus cannot be reached.";
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                               command == Command::toggle ? kToggle : kShow);
    const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage) return std::nullopt;
    if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
        return "Quillbin is not running in this session.";
    }
    return "Quillbin did not answer: " + answer.errorMessage().toStdString();
}

Receiver::Receiver(std::function<void()> toggle, std::function<void()> show)
    : toggle_(std::move(toggle)), show_(std::move(show)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!bus.registerVirtualObject(kPath, this)) return;
    registered_ = bus.registerService(kService);
    if (!registered_) bus.unregisterObject(kPath);
}

Receiver::~Receiver() {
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
        return false;
    }
    const QString member = message.member();
    if (member != QLatin1String(kToggle) && member != QLatin1String(kShow)) return false;
    // The session bus is the user's own, but a bus may be shared: only this
    // user's programs may open the history.
    const auto caller = connection.interface()->serviceUid(message.service());
    if (!caller.isValid() || caller.value() != ::getuid()) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied, "not this user's program"));
        return true;
    }
    connection.send(message.createReply());
    if (member == QLatin1String(kToggle)) {
        if (toggle_) toggle_();
    } else if (show_) {
        show_();
    }
    return true;
}

}  // namespace quillbin::desktop::panel_commands

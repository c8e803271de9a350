#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/notifications.h"

class QDBusMessage;

namespace quillbin::linux_desktop {

// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus). The program may notify when
// a server answers; a click is the server's "default" action; a notification is
// replaced, withdrawn and closed through the id its server gave it, and only that
// server's signals are believed.
class DBusNotifications final : public QObject, public Notifications {
    Q_OBJECT

public:
    // `isFrontmost` tells whether this program is in front (then the delegate
    // decides how a notification is presented); by default the Qt application state.
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                               std::function<bool()> isFrontmost = {});
    ~DBusNotifications() override;

    void requestAuthorization(NotificationOptions options, std::function<void(bool)> completion) override;
    void post(const std::string& identifier, const std::string& title, const std::string& body,
              NotificationSound sound) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;
    [[nodiscard]] Cancellable setDelegate(NotificationDelegate& delegate) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    // A notification on screen: the server's unique bus name and the id it gave.
    struct Shown {
        QString server;
        uint id = 0;
    };

    void send(const std::string& identifier, const QString& title, const QString& body, NotificationOptions present);
    void close(const Shown& shown);
    // The identifier shown by `server` under `id`, or nullptr.
    const std::string* identifierOf(const QString& server, uint id) const;

    QDBusConnection bus_;
    std::function<bool()> isFrontmost_;
    NotificationDelegate* delegate_ = nullptr;
    std::map<std::string, Shown> shown_;
    // The newest post or removal per identifier: an answer to an older post comes
    // too late and its notification is closed again.
    std::map<std::string, std::uint64_t> latestRequest_;
    std::uint64_t requestCount_ = 0;
};

}  // namespace quillbin::linux_desktop

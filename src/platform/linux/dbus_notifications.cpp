#include "platform/linux/dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace quillbin::linux_desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Quillbin");
// The click on a notification's body; servers show no button for it, but some
// list its label in their own menus. There is no settings page to open on Linux,
// so the label only acknowledges.
const QString kDefaultAction = QStringLiteral("default");
const QString kDefaultActionLabel = QStringLiteral("확인");
// The freedesktop sound theme's name for an arriving message.
const QString kDefaultSoundName = QStringLiteral("message-new-instant");
// A server started on demand by the bus needs a moment; a hung one must not
// delay the loss report for the bus's 25 s default.
constexpr int kCallTimeoutMs = 5000;

bool isFrontmostByQt() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

QDBusMessage call(const QString& service, const QString& method) {
    return QDBusMessage::createMethodCall(service, kPath, kInterface, method);
}

}  // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus, std::function<bool()> isFrontmost)
    : bus_(std::move(bus)), isFrontmost_(isFrontmost ? std::move(isFrontmost) : isFrontmostByQt) {
    // No sender in the match: the check against the server that showed the
    // notification happens in the slots, with the message's real sender.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

DBusNotifications::~DBusNotifications() = default;

void DBusNotifications::requestAuthorization(NotificationOptions, std::function<void(bool)> completion) {
    // Any server that answers shows what it is sent; there is nothing else to ask.
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(kService, QStringLiteral("GetCapabilities")), kCallTimeoutMs),
                                    this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [completion = std::move(completion)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const bool answered = !w->isError();
                if (completion) completion(answered);
            });
}

void DBusNotifications::post(const std::string& identifier, const std::string& title, const std::string& body,
                             NotificationSound sound) {
    const NotificationOptions all = notification_option::banner | notification_option::alert |
                                    (sound == NotificationSound::none ? 0 : notification_option::sound);
    const QString qTitle = QString::fromStdString(title);
    const QString qBody = QString::fromStdString(body);
    if (!delegate_ || !isFrontmost_()) {
        send(identifier, qTitle, qBody, all);
        return;
    }
    const auto request = latestRequest_[identifier] = ++requestCount_;
    delegate_->willPresent(identifier, [self = QPointer(this), identifier, qTitle, qBody, all,
                                        request](NotificationOptions answer) {
        // A removal or a newer post since then wins.
        if (!self || self->latestRequest_[identifier] != request) return;
        self->send(identifier, qTitle, qBody, answer & all);
    });
}

void DBusNotifications::send(const std::string& identifier, const QString& title, const QString& body,
                             NotificationOptions present) {
    const auto request = latestRequest_[identifier] = ++requestCount_;
    if (!(present & (notification_option::banner | notification_option::alert))) return;

    QVariantMap hints;
    if (present & notification_option::sound) {
        hints.insert(QStringLiteral("sound-name"), kDefaultSoundName);
    } else {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    const auto earlier = shown_.find(identifier);
    auto message = call(kService, QStringLiteral("Notify"));
    message << kAppName << uint(earlier == shown_.end() ? 0 : earlier->second.id) << QString() << title << body
            << QStringList{kDefaultAction, kDefaultActionLabel} << hints << int(-1);

    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier, request](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) return;
        const Shown shown{reply.reply().service(), reply.value()};
        if (latestRequest_[identifier] == request) {
            shown_[identifier] = shown;
            return;
        }
        // Withdrawn or replaced while on its way: unless a newer post reused its
        // id, it must not stay on screen.
        const auto now = shown_.find(identifier);
        const bool reused = now != shown_.end() && now->second.server == shown.server && now->second.id == shown.id;
        if (!reused) close(shown);
    });
}

void DBusNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    for (const auto& identifier : identifiers) {
        latestRequest_[identifier] = ++requestCount_;
        if (auto it = shown_.find(identifier); it != shown_.end()) {
            close(it->second);
            shown_.erase(it);
        }
    }
}

void DBusNotifications::close(const Shown& shown) {
    auto message = call(shown.server, QStringLiteral("CloseNotification"));
    message << shown.id;
    // Fire and forget: the server may have closed it already, which is fine.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

Cancellable DBusNotifications::setDelegate(NotificationDelegate& delegate) {
    delegate_ = &delegate;
    return Cancellable([self = QPointer(this), target = &delegate] {
        if (self && self->delegate_ == target) self->delegate_ = nullptr;
    });
}

const std::string* DBusNotifications::identifierOf(const QString& server, uint id) const {
    for (const auto& [identifier, shown] : shown_) {
        if (shown.server == server && shown.id == id) return &identifier;
    }
    return nullptr;
}

void DBusNotifications::onActionInvoked(uint id, const QString&, const QDBusMessage& message) {
    const auto* found = identifierOf(message.service(), id);
    if (!found) return;  // another program's notification, or not from its server
    const std::string identifier = *found;
    const Shown shown = shown_[identifier];
    if (!delegate_) {
        close(shown);
        shown_.erase(identifier);
        return;
    }
    delegate_->didReceive(identifier, [self = QPointer(this), identifier, shown] {
        if (!self) return;
        self->close(shown);
        auto it = self->shown_.find(identifier);
        if (it != self->shown_.end() && it->second.server == shown.server && it->second.id == shown.id) {
            self->shown_.erase(it);
        }
    });
}

void DBusNotifications::onNotificationClosed(uint id, uint, const QDBusMessage& message) {
    if (const auto* identifier = identifierOf(message.service(), id)) shown_.erase(*identifier);
}

}  // namespace quillbin::linux_desktop

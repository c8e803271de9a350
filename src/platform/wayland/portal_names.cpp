/*
 * Computes the object path of a portal request from the caller's bus name and token, and extracts
 * a checked session path from a reply.
 */
#include "platform/wayland/portal_names.h"

#include <QDBusObjectPath>
#include <QMetaType>

namespace quillbin::wayland::portal {

namespace {

const QString kSessionPathPrefix = QStringLiteral("/org/freedesktop/portal/desktop/session/");

}  // namespace

QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    // The sender loses its leading colon and its dots become underscores: ":1.42" with token "t1"
    // ends in "/request/1_42/t1".
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kDesktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

std::optional<QString> sessionHandle(const QVariantMap& results) {
    const QVariant value = results.value(QStringLiteral("session_handle"));
    QString path;
    if (value.metaType() == QMetaType::fromType<QString>()) {
        path = value.toString();
    } else if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        path = value.value<QDBusObjectPath>().path();
    } else {
        return std::nullopt;
    }
    // QDBusObjectPath empties a path that breaks D-Bus syntax, so the right prefix followed by
    // "a-b" is still refused.
    if (!path.startsWith(kSessionPathPrefix) || QDBusObjectPath(path).path().isEmpty()) return std::nullopt;
    return path;
}

}  // namespace quillbin::wayland::portal

#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillbin::wayland::portal {

// The desktop portal's bus name, object and the interfaces its clients share.
inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The path of the request object the portal makes for a call with
// `handle_token` = `token` from `bus`'s connection: known before the call, so
// its Response cannot slip past.
QString requestPath(const QDBusConnection& bus, const QString& token);

// The session handle in a CreateSession answer: an object path or, from older
// portals, a string; either way it must name a session object.
std::optional<QString> sessionHandle(const QVariantMap& results);

}  // namespace quillbin::wayland::portal

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/portal/portal_replies.h"

namespace quillbin::linux_desktop::portal {

// The desktop portal's bus name, object and the interfaces its clients share.
inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The path of the request object the portal makes for a call with
// `handle_token` = `token` from `bus`'s connection: known before the call, so
// its Response cannot slip past.
QString requestPath(const QDBusConnection& bus, const QString& token);

// A session_handle_token for a client's `count`-th session in this run: the
// first keeps `base` as it is (a desktop may name what the user chose after
// it, across runs), later ones are fresh, so a new session never meets the
// path of one still closing.
QString sessionToken(const QString& base, unsigned count);

// One call to a portal method that answers through a Request object's
// Response signal. The request's path is watched before the call is sent; an
// older portal that names another path in its reply is followed there. Only
// the portal's own unique name is heard. `answered` runs once, unless the
// handle is dropped first (dropping it, or sending the next request, from
// `answered` is allowed).
class PortalRequest final : public QObject {
    Q_OBJECT

public:
    using Answered = std::function<void(const PortalAnswer&)>;
    // Dropping a handle silences the request at once; the object itself goes
    // on a later turn of the event loop, outside whatever signal is running.
    struct Dismiss {
        void operator()(PortalRequest* request) const;
    };
    using Handle = std::unique_ptr<PortalRequest, Dismiss>;

    // `arguments` end with the options map, where `handle_token` = `token` is
    // set. `portalOwner` is the portal's unique name if an earlier answer gave it.
    static Handle send(QDBusConnection bus, const QString& interface, const QString& method, QList<QVariant> arguments,
                       const QString& token, QString portalOwner, Answered answered);
    ~PortalRequest() override;

    // The portal's unique name, once its reply has come.
    const QString& portalOwner() const { return portalOwner_; }

private Q_SLOTS:
    void onResponse(const QDBusMessage& message);

private:
    PortalRequest(QDBusConnection bus, const QString& method, QString portalOwner, Answered answered);
    void replied(const QDBusPendingCall& call);
    void watch(const QString& path);
    void forget();
    void finish(PortalAnswer answer);

    QDBusConnection bus_;
    QString method_;
    QString path_;
    QString portalOwner_;
    Answered answered_;
};

}  // namespace quillbin::linux_desktop::portal

/*
 * Carries one portal call from sending to its single answer. send() subscribes to the Response
 * signal on the path it expects, then makes the call; replied() handles the call's own reply, and
 * onResponse() the signal that brings the result. Both end in finish(), which hands the answer to
 * the callback. The caller's handle controls the lifetime: releasing it early cancels the
 * callback.
 */
#include "platform/linux/portal/portal_request.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaType>

#include <utility>

namespace quillbin::linux_desktop::portal {

namespace {

// The portal may be started by the bus on the first call.
constexpr int kCallTimeoutMs = 25000;


}  // namespace

// For the unique name ":1.42" and token "quillbin1" the path ends in "/request/1_42/quillbin1".
QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kDesktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Counts 0 and 1 give the base unchanged; 2 gives "quillbin_2" for the base "quillbin".
QString sessionToken(const QString& base, unsigned count) {
    return count <= 1 ? base : base + QStringLiteral("_%1").arg(count);
}

// The callback goes first, so nothing is reported after release. Deletion is deferred because the
// handle may be released inside that callback, while the request's own slot is still running.
void PortalRequest::Dismiss::operator()(PortalRequest* request) const {
    request->answered_ = nullptr;
    request->forget();
    request->deleteLater();
}

PortalRequest::PortalRequest(QDBusConnection bus, const QString& method, QString portalOwner, Answered answered)
    : bus_(std::move(bus)), method_(method), portalOwner_(std::move(portalOwner)), answered_(std::move(answered)) {}

PortalRequest::Handle PortalRequest::send(QDBusConnection bus, const QString& interface, const QString& method,
                                          QList<QVariant> arguments, const QString& token, QString portalOwner,
                                          Answered answered) {
    Handle request(new PortalRequest(std::move(bus), method, std::move(portalOwner), std::move(answered)));
    if (!arguments.isEmpty() && arguments.back().metaType() == QMetaType::fromType<QVariantMap>()) {
        auto options = arguments.back().toMap();
        options.insert(QStringLiteral("handle_token"), token);
        arguments.back() = options;
    }
    PortalRequest* self = request.get();
    // Subscribed before the call goes out, since the Response may arrive ahead of the call's
    // reply.
    self->watch(requestPath(self->bus_, token));
    auto call = QDBusMessage::createMethodCall(kService, kDesktopPath, interface, method);
    call.setArguments(arguments);
    // The time limit covers only the call's reply; the wait for the Response has none, so a user
    // can take their time over a dialog.
    auto* watcher = new QDBusPendingCallWatcher(self->bus_.asyncCall(call, kCallTimeoutMs), self);
    connect(watcher, &QDBusPendingCallWatcher::finished, self, [self](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        self->replied(*w);
    });
    return request;
}

void PortalRequest::replied(const QDBusPendingCall& call) {
    // The Response came first and has already been delivered.
    if (!answered_) return;
    const QDBusPendingReply<QDBusObjectPath> reply = call;
    if (reply.isError()) {
        // No Response is expected after a failed call, so the failure itself is the answer.
        finish({false, {}, method_.toStdString() + " failed: " + reply.error().name().toStdString()});
        return;
    }
    portalOwner_ = reply.reply().service();
    // A portal older than handle_token picks its own path.
    const QString path = reply.value().path();
    if (path != path_ && !path.isEmpty()) watch(path);
}

PortalRequest::~PortalRequest() { forget(); }

void PortalRequest::watch(const QString& path) {
    forget();
    // Set only after forget(), which needs the old path to disconnect.
    path_ = path;
    bus_.connect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(QDBusMessage)));
}

void PortalRequest::forget() {
    // A non-empty path_ means subscribed, so repeated calls do no harm.
    if (path_.isEmpty()) return;
    bus_.disconnect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(onResponse(QDBusMessage)));
    path_.clear();
}

void PortalRequest::onResponse(const QDBusMessage& message) {
    if (!answered_ || path_.isEmpty() || message.path() != path_) return;
    // Before the call's reply the bus's match on the portal's name is the check.
    if (!portalOwner_.isEmpty() && message.service() != portalOwner_) return;
    if (portalOwner_.isEmpty()) portalOwner_ = message.service();
    forget();
    finish(answerOfResponse(message.arguments()));
}

void PortalRequest::finish(PortalAnswer answer) {
    forget();
    // Taken out before it runs, so the callback is called at most once even if it releases this
    // request.
    auto answered = std::exchange(answered_, nullptr);
    if (answered) answered(answer);
}

}  // namespace quillbin::linux_desktop::portal

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

#include "base/lifetime.h"
#include "base/observer_list.h"
#include "platform/hotkey_service.h"
#include "platform/logger.h"
#include "platform/linux/portal/portal_request.h"
#include "platform/linux/portal/portal_shortcut.h"

namespace quillbin::linux_desktop::portal {

// The global hotkey on Wayland, where no program may grab keys: the desktop's
// GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts) binds the
// chord's equivalent, and its Activated signal is the press. The binding is
// asked for in the background; where the portal is missing, refuses or the user
// declines, that is logged once and `fallback` holds the chord from then on (the
// command line `quillbin --toggle-panel` works either way). Only the portal's
// own signals about this program's session and shortcut count.
class PortalHotKeyService final : public QObject, public HotKeyService {
    Q_OBJECT

public:
    PortalHotKeyService(HotKeyService& fallback, Logger& logger, QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalHotKeyService() override;

    Cancellable installPressedHandler(PressedHandler handler) override;
    // Answers at once: the portal's answer comes later, and a refusal there
    // hands the chord to the fallback.
    std::optional<Cancellable> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Stage { creatingSession, binding, bound, fellBack };
    struct Binding {
        std::uint64_t generation = 0;
        std::uint32_t keyCode = 0;
        std::uint32_t carbonModifiers = 0;
        PortalShortcut shortcut;
        Stage stage = Stage::creatingSession;
        PortalRequest::Handle request;  // the request whose Response is awaited
        QString sessionPath;
        std::optional<Cancellable> fallbackGrab;
    };

    void createSession();
    void bindShortcuts();
    void sessionCreated(const QVariantMap& results);
    void shortcutsBound(const QVariantMap& results);
    // Sends the request; its answer goes to answered().
    void request(const QString& method, QList<QVariant> arguments);
    void answered(const PortalAnswer& answer);
    void fallBack(const std::string& why);
    void release();
    QString nextToken();
    bool fromPortal(const QDBusMessage& message) const;

    HotKeyService& fallback_;
    Logger& logger_;
    QDBusConnection bus_;
    ObserverList handlers_;
    Cancellable fallbackPresses_;
    std::optional<Binding> binding_;
    std::uint64_t generations_ = 0;
    std::uint64_t tokens_ = 0;
    unsigned sessions_ = 0;
    // The portal's unique bus name, from its first answer.
    QString portalOwner_;
    // After one failure the portal is not asked again in this run.
    bool portalFailed_ = false;
    Lifetime lifetime_;  // last: answers and handles check it first
};

}  // namespace quillbin::linux_desktop::portal

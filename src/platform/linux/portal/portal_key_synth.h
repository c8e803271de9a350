#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "base/lifetime.h"
#include "platform/key_synth.h"
#include "platform/logger.h"
#include "platform/linux/portal/portal_request.h"

namespace quillbin::linux_desktop::portal {

// Pastes through the desktop's RemoteDesktop portal where the compositor offers
// no virtual keyboard (KDE Plasma, GNOME): a keyboard-only session is asked for
// at start; the desktop may ask the user, and the grant is kept for later runs
// with the portal's restore token in `tokenFile`. Shift+Insert is then sent as
// evdev key codes. Until the portal has answered, or after it refused, nothing
// is typed.
class PortalKeySynth final : public QObject, public KeySynth {
    Q_OBJECT

public:
    enum class State { asking, ready, refused };

    // `beforeTyping` offers the clipboard as the primary selection too, for
    // terminals, which paste that on Shift+Insert.
    PortalKeySynth(std::function<void()> beforeTyping, Logger& logger, std::filesystem::path tokenFile,
                   QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalKeySynth() override;

    State state() const { return state_; }
    // Runs once, when the portal's answer is known (ready or refused), or at once
    // if it is known already.
    void whenSettled(std::function<void()> settled);

    void postPasteChord() override;

private Q_SLOTS:
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Step { createSession, selectDevices, start };
    void request(Step step, const QString& method, QList<QVariant> arguments);
    void answered(const PortalAnswer& answer);
    void settle(State state, const std::string& why);
    void typeWhenFocusHasLeft();
    void sendNextKey();
    QString nextToken();

    std::function<void()> beforeTyping_;
    Logger& logger_;
    std::filesystem::path tokenFile_;
    QDBusConnection bus_;
    State state_ = State::asking;
    Step step_ = Step::createSession;
    PortalRequest::Handle request_;
    QString sessionPath_;
    QString portalOwner_;
    int tokens_ = 0;
    std::function<void()> settled_;
    // Keys waiting to be sent: evdev code, pressed.
    std::deque<std::pair<int, bool>> keys_;
    bool keyInFlight_ = false;
    QTimer focusWait_;
    QElapsedTimer waited_;
    Lifetime lifetime_;  // last
};

}  // namespace quillbin::linux_desktop::portal

/*
 * Runs a dbus-daemon as a child process and hands out named connections to it, so tests never
 * touch the user's session bus. The constructor writes the configuration into a temporary folder,
 * starts the daemon and reads the address it prints. Any failure on the way leaves the address
 * empty, so ok() must be checked before connect().
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "support/event_loop_wait.h"

namespace quillbin::linux_desktop::portal {

// The portal's signal that `session` was closed, sent on `bus`.
inline void emitSessionClosed(const QDBusConnection& bus, const QString& session) {
    auto signal = QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Closed"));
    signal << QVariantMap();
    bus.send(signal);
}

// A session bus of the test's own, without service activation.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(dir_.path())
                       .toUtf8());
        // Flushes the configuration to disk before the daemon reads it.
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        // The printed line also tells that the daemon is listening, so connections can be made as
        // soon as it has been read.
        if (!daemon_.waitForStarted() || !waitFor([&] { return daemon_.canReadLine(); })) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Connections are closed while the daemon still runs, and only then is it stopped.
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    bool ok() const { return !address_.isEmpty(); }

private:
    // Declared before daemon_, so it is destroyed after it: the folder holds the configuration and
    // the socket.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace quillbin::linux_desktop::portal

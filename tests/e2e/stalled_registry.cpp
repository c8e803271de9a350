// A test-only stand-in for a hung accessibility bus: owns the registry's name on
// the bus at the given address and takes every call without ever answering.
// Prints "ready" once it owns the name and "call <member>" for each call.
//   stalled_registry <bus address>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class Silent final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::printf("call %s\n", qPrintable(message.member()));
        std::fflush(stdout);
        return true;  // taken, and never answered
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(argv[1]), QStringLiteral("a11y"));
    Silent silent;
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.a11y.atspi.Registry"))) {
        std::fprintf(stderr, "stalled_registry: cannot serve on %s\n", argv[1]);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

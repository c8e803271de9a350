// A test-only stand-in for a file manager's org.freedesktop.FileManager1 service:
// it publishes one window's folder and reports what it is asked to show.
//
//   file_manager_peer --xid WINDOW --folder PATH
//
// Serves the XUbuntuOpenLocationsXids property ({WINDOW: [file URI of PATH]})
// and ShowItems, printing "ShowItems <uri> startup=<id>" for each call. Prints
// "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <cstdio>

namespace {

using Locations = QMap<uint, QStringList>;

class FileManagerPeer : public QDBusVirtualObject {
public:
    FileManagerPeer(uint xid, QString folder) : xid_(xid), folder_(std::move(folder)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto args = message.arguments();
        if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get" &&
            args.size() == 2 && args[1].toString() == "XUbuntuOpenLocationsXids") {
            Locations locations{{xid_, {QUrl::fromLocalFile(folder_).toString(QUrl::FullyEncoded)}}};
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(locations)))));
            return true;
        }
        if (message.member() == "ShowItems" && args.size() == 2) {
            for (const auto& uri : args[0].toStringList()) {
                std::printf("ShowItems %s startup=%s\n", qPrintable(uri), qPrintable(args[1].toString()));
            }
            std::fflush(stdout);
            connection.send(message.createReply());
            return true;
        }
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", message.member()));
        return true;
    }

private:
    uint xid_;
    QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Locations>();
    uint xid = 0;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--xid") xid = args[i + 1].toUInt();
        if (args[i] == "--folder") folder = args[i + 1];
    }
    FileManagerPeer peer(xid, folder);
    auto bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject("/org/freedesktop/FileManager1", &peer) ||
        !bus.registerService("org.freedesktop.FileManager1")) {
        std::fprintf(stderr, "file_manager_peer: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

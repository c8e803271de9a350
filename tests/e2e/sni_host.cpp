// A stand-in for a desktop's StatusNotifierItem host, for the end-to-end tests.
//
//   quillbin_sni_host watch        owns org.kde.StatusNotifierWatcher with a
//                                  host registered, and prints "registered
//                                  <service>" for each item that registers
//   quillbin_sni_host tooltip      prints the item's tool tip title
//   quillbin_sni_host menu         opens the item's menu as a host does
//                                  (AboutToShow, then GetLayout) and prints it
//                                  as JSON: [{"id", "label", "enabled",
//                                  "separator", "checked", "children"}...]
//   quillbin_sni_host click <id>   sends the "clicked" event for a menu entry
//   quillbin_sni_host activate     clicks the icon itself (Activate)
//
// The item is the first one registered with the watcher.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <optional>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The watcher as a raw object: Qt's tray asks it through a QDBusInterface, so
// it must answer introspection and property reads besides the two calls.
class Watcher final : public QDBusVirtualObject {
public:
    // Qt puts the surrounding node element around this text when a client introspects the path, so
    // it holds the interface alone. The names must agree with those handleMessage() and property()
    // compare against.
    QString introspect(const QString&) const override {
        return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>
)");
    }

    // Returning true tells Qt that the call is taken, so each such branch sends its own reply
    // first; false leaves Qt to answer with an error. The interface is compared too, so a call
    // that names none matches no branch.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.interface() == kWatcher && member == QLatin1String("RegisterStatusNotifierItem")) {
            // The string is kept just as the item sent it, and itemService() later cuts off a path
            // if there is one.
            const QString service = message.arguments().value(0).toString();
            items_ << service;
            connection.send(message.createReply());
            // Sent after the item is in items_, so a listener that reads the list on this signal
            // already finds it there.
            connection.send(QDBusMessage::createSignal(kWatcherPath, kWatcher,
                                                       QStringLiteral("StatusNotifierItemRegistered"))
                            << service);
            // The second name is the caller's unique bus name, which can differ from the service
            // it registered. The endl flushes, so a test polling the log sees the line at once.
            std::cout << "registered " << service.toStdString() << " by " << message.service().toStdString()
                      << std::endl;
            return true;
        }
        // Acknowledged and not recorded, as IsStatusNotifierHostRegistered reads true whether or
        // not a host has called.
        if (message.interface() == kWatcher && member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == kProperties && member == QLatin1String("Get")) {
            // Get takes (interface, property), so the name is argument 1. Its result has the D-Bus
            // type variant, hence the QDBusVariant wrapper: without it the reply would carry a
            // bare string list, boolean or integer.
            const QVariant value = property(message.arguments().value(1).toString());
            connection.send(value.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                            : message.createErrorReply(QDBusError::InvalidArgs, "no such property"));
            return true;
        }
        if (message.interface() == kProperties && member == QLatin1String("GetAll")) {
            QVariantMap all;
            for (const char* name : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered",
                                     "ProtocolVersion"}) {
                // No wrapper is needed here, since Qt sends the values of a QVariantMap as
                // variants. A property added to property() must be added to this list as well.
                all.insert(QLatin1String(name), property(QLatin1String(name)));
            }
            connection.send(message.createReply(all));
            return true;
        }
        return false;
    }

private:
    QVariant property(const QString& name) const {
        if (name == QLatin1String("RegisteredStatusNotifierItems")) return items_;
        if (name == QLatin1String("IsStatusNotifierHostRegistered")) return true;
        if (name == QLatin1String("ProtocolVersion")) return 0;
        // An invalid QVariant marks an unknown name and becomes the InvalidArgs error in Get;
        // ProtocolVersion's 0 is a valid value and is sent as such.
        return {};
    }

    // In order of registration. Entries are only appended, so the first one stays the same for as
    // long as the watcher runs.
    QStringList items_;
};

int watch() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Static, so that the object outlives this function while the bus connection still refers to
    // it.
    static Watcher watcher;
    // The object goes up before the name is taken: a client that reacts to the name appearing can
    // call the object at once.
    if (!bus.registerVirtualObject(kWatcherPath, &watcher) || !bus.registerService(kWatcher)) {
        std::cerr << "cannot own " << kWatcher.toStdString() << std::endl;
        return 1;
    }
    std::cout << "watching" << std::endl;
    return QCoreApplication::exec();
}

// The first item the watcher took: a bus name, optionally followed by the
// object's path (the path is the usual one here).
std::optional<QString> itemService(QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kProperties, QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The reply holds one variant, and the string list is inside it.
    const QStringList items = reply.arguments().first().value<QDBusVariant>().variant().toStringList();
    if (items.isEmpty()) return std::nullopt;
    // For example ":1.42/StatusNotifierItem" gives ":1.42", while a name without a slash is
    // returned whole.
    return items.first().section(QLatin1Char('/'), 0, 0);
}

// Empty when the call fails or returns nothing. Simple types come back as plain values, but a
// structure such as the tool tip comes back as a QDBusArgument that the caller still has to
// unpack.
std::optional<QVariant> itemProperty(QDBusConnection& bus, const QString& service, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, kItemPath, kProperties, QStringLiteral("Get"));
    get << kItemInterface << name;
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The tool tip is (icon name, icon pixmaps, title, description).
int printToolTip(QDBusConnection& bus, const QString& service) {
    const auto value = itemProperty(bus, service, QStringLiteral("ToolTip"));
    if (!value || !value->canConvert<QDBusArgument>()) return 1;
    // Must be const: QDBusArgument overloads beginStructure() and its relatives on constness, and
    // the const versions read while the others write.
    const QDBusArgument argument = value->value<QDBusArgument>();
    QString iconName, title, description;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    // Each pixmap is (width, height, bytes). They are read and dropped, and an item without
    // pixmaps skips the loop.
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> description;
    argument.endStructure();
    std::cout << title.toStdString() << std::endl;
    return 0;
}

// One layout node: (id, properties, children as variants of nodes).
QJsonObject readNode(const QDBusArgument& argument) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    QJsonArray children;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        children.append(readNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    // An item may leave out properties that have their default value, so a missing "enabled" or
    // "visible" counts as true. A node with only a label and toggle-state 1 thus comes out
    // enabled, visible and checked; any other toggle state is unchecked.
    QJsonObject node{{"id", id},
                     {"label", properties.value(QStringLiteral("label")).toString()},
                     {"enabled", properties.value(QStringLiteral("enabled"), true).toBool()},
                     {"visible", properties.value(QStringLiteral("visible"), true).toBool()},
                     {"separator", properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")},
                     {"checked", properties.value(QStringLiteral("toggle-state")).toInt() == 1}};
    // Left out for a plain entry, so the presence of the key tells a submenu that has entries from
    // a leaf.
    if (!children.isEmpty()) node.insert(QStringLiteral("children"), children);
    return node;
}

// An empty path stands for a failed call or a value that is not an object path; both callers take
// it as failure.
QString menuPath(QDBusConnection& bus, const QString& service) {
    const auto path = itemProperty(bus, service, QStringLiteral("Menu"));
    return path ? path->value<QDBusObjectPath>().path() : QString();
}

int printMenu(QDBusConnection& bus, const QString& service) {
    const QString path = menuPath(bus, service);
    if (path.isEmpty()) return 1;
    QDBusMessage aboutToShow = QDBusMessage::createMethodCall(service, path, kMenuInterface, "AboutToShow");
    aboutToShow << 0;
    // The call blocks until the item has answered, so whatever it rebuilds in AboutToShow is done
    // before the layout is fetched. The answer's flag is not needed, because GetLayout follows in
    // either case.
    if (bus.call(aboutToShow).type() != QDBusMessage::ReplyMessage) return 1;
    QDBusMessage getLayout = QDBusMessage::createMethodCall(service, path, kMenuInterface, "GetLayout");
    // Parent 0 is the root, depth -1 means all levels, and an empty name list asks for every
    // property. The reply is (revision, layout), which is why argument 1 is read below.
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage reply = bus.call(getLayout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return 1;
    const QJsonObject root = readNode(reply.arguments().at(1).value<QDBusArgument>());
    // The root node itself is dropped. Compact output keeps the menu on one line, and a menu
    // without entries prints [].
    std::cout << QJsonDocument(root.value(QStringLiteral("children")).toArray())
                     .toJson(QJsonDocument::Compact)
                     .toStdString()
              << std::endl;
    return 0;
}

// The id comes from an earlier "menu" run. Exit code 0 means that the item answered the event, not
// that the entry's action has finished.
int click(QDBusConnection& bus, const QString& service, int id) {
    const QString path = menuPath(bus, service);
    if (path.isEmpty()) return 1;
    QDBusMessage event = QDBusMessage::createMethodCall(service, path, kMenuInterface, "Event");
    // The arguments are (id, event, data, timestamp). The data must be a variant and the timestamp
    // unsigned, hence the wrapper and 0u; a plain 0 would change the call's signature.
    event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    return bus.call(event).type() == QDBusMessage::ReplyMessage ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Handled before the lookup below, which needs a watcher already running in another process.
    if (args.value(0) == QLatin1String("watch")) return watch();

    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto service = itemService(bus);
    if (!service) {
        std::cerr << "no StatusNotifierItem on the bus" << std::endl;
        return 1;
    }
    if (args.value(0) == QLatin1String("tooltip")) return printToolTip(bus, *service);
    if (args.value(0) == QLatin1String("menu")) return printMenu(bus, *service);
    if (args.value(0) == QLatin1String("activate")) {
        QDBusMessage activate = QDBusMessage::createMethodCall(*service, kItemPath, kItemInterface, "Activate");
        // The screen position of the pretended click, x then y.
        activate << 100 << 100;
        return bus.call(activate).type() == QDBusMessage::ReplyMessage ? 0 : 1;
    }
    // A click without an id falls through to the usage text and exit code 2.
    if (args.value(0) == QLatin1String("click") && args.size() == 2) return click(bus, *service, args[1].toInt());
    std::cerr << "usage: quillbin_sni_host watch | tooltip | menu | click <id> | activate" << std::endl;
    return 2;
}

// A message as another program on the session bus could send it in the
// desktop portal's place: a body of any signature (the input's first part, up
// to the first NUL, is the signature; the rest is the body as marshalled on
// the wire, little-endian). libdbus checks it as the bus would; what passes is
// delivered over a private connection to Qt's D-Bus layer, as the portal's
// answers are, and read by the portal clients' reply readers: every shape is
// taken without fault.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/linux/portal/portal_replies.h"

namespace {

using namespace quillbin::linux_desktop::portal;

void readAsPortalAnswer(const QList<QVariant>& arguments) {
    const PortalAnswer answer = answerOfResponse(arguments);
    FUZZ_CHECK(answer.granted || !answer.refusal.empty());
    if (answer.granted) {
        if (const auto session = sessionHandle(answer.results)) FUZZ_CHECK(!session->isEmpty());
        (void)listedShortcut(answer.results, QStringLiteral("toggle-history-panel"));
        const KeyboardGrant grant = keyboardGrant(answer.results, 512);
        if (grant.restoreToken) FUZZ_CHECK(grant.restoreToken->size() <= 512);
    }
    (void)activationOf(arguments);
}

class Receiver final : public QDBusVirtualObject {
public:
    bool delivered = false;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QList<QVariant> arguments = message.arguments();
        readAsPortalAnswer(arguments);
        // Every argument also stands as the results of a granted Response.
        for (const QVariant& argument : arguments) readAsPortalAnswer({QVariant(0u), argument});
        delivered = true;
        return true;
    }
};

struct Link {
    std::unique_ptr<QDBusServer> server;
    Receiver receiver;
    DBusConnection* client = nullptr;
};

Link* bus = nullptr;

// The wire form of a method call to /portal carrying `signature` and `body`.
std::string methodCall(std::string_view signature, std::string_view body) {
    std::string out;
    auto pad = [&](std::size_t to) {
        while (out.size() % to) out += '\0';
    };
    auto u32 = [&](std::uint32_t value) {
        pad(4);
        for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
    };
    auto field = [&](char code, char type, std::string_view value) {
        pad(8);
        out += code;
        out += '\1';
        out += type;
        out += '\0';
        if (type == 'g') {
            out += char(value.size());
        } else {
            u32(std::uint32_t(value.size()));
        }
        out += value;
        out += '\0';
    };
    out += "l\1\1\1";  // little-endian, method call, no reply expected, version 1
    u32(std::uint32_t(body.size()));
    u32(1);  // serial
    const std::size_t lengthAt = out.size();
    u32(0);  // header fields' length, filled in below
    const std::size_t fieldsAt = out.size();
    field('\1', 'o', "/portal");
    field('\3', 's', "Response");
    if (!signature.empty()) field('\10', 'g', signature);
    const auto fieldsLength = std::uint32_t(out.size() - fieldsAt);
    for (int i = 0; i < 4; ++i) out[lengthAt + std::size_t(i)] = char((fieldsLength >> (8 * i)) & 0xFF);
    pad(8);
    out += body;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    bus = new Link;
    bus->server = std::make_unique<QDBusServer>(QStringLiteral("unix:tmpdir=/tmp"));
    QObject::connect(bus->server.get(), &QDBusServer::newConnection, [](const QDBusConnection& connection) {
        QDBusConnection(connection).registerVirtualObject(QStringLiteral("/"), &bus->receiver,
                                                          QDBusConnection::SubPath);
    });
    DBusError error;
    dbus_error_init(&error);
    bus->client = dbus_connection_open_private(bus->server->address().toUtf8().constData(), &error);
    if (!bus->client) {
        std::fprintf(stderr, "portal reply fuzzer: %s\n", error.message ? error.message : "no connection");
        std::abort();
    }
    dbus_connection_set_exit_on_disconnect(bus->client, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    if (split == std::string_view::npos || split > 255) return 0;
    const std::string wire = methodCall(input.substr(0, split), input.substr(split + 1));
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* message = dbus_message_demarshal(wire.data(), int(wire.size()), &error);
    if (!message) {
        dbus_error_free(&error);
        return 0;  // the bus would not pass it on either
    }
    bus->receiver.delivered = false;
    dbus_connection_send(bus->client, message, nullptr);
    dbus_message_unref(message);
    QElapsedTimer clock;
    clock.start();
    while (!bus->receiver.delivered) {
        dbus_connection_read_write(bus->client, 1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        FUZZ_CHECK(clock.elapsed() < 5000 && dbus_connection_get_is_connected(bus->client));
    }
    return 0;
}

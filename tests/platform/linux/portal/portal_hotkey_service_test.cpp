// The portal hotkey against a stand-in portal on a private bus (no service
// activation, so no real portal starts): answers as KDE Plasma 5.27 and as the
// portal's documented interface gives them, refusals, malformed answers and signals
// from a program that is not the portal.
#include "platform/linux/portal/portal_hotkey_service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>

#include "hotkeys/hot_key_preset.h"
#include "platform/fake/fake_hotkey_service.h"
#include "platform/fake/fake_logger.h"
#include "private_bus.h"

namespace test_portal {
// One entry of the portal's shortcut list, on the bus a structure of a string and a
// string-to-variant map.
struct Shortcut {
    QString id;
    QVariantMap properties;
};
// Writes the fields in the order in which the operator below reads them; the two must change
// together, since D-Bus structures carry no field names.
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
}  // namespace test_portal
// Has to stand at global scope, outside the namespaces, and to name both the structure and its
// list, since the list is what travels inside a variant.
Q_DECLARE_METATYPE(test_portal::Shortcut)
Q_DECLARE_METATYPE(QList<test_portal::Shortcut>)

namespace quillbin::linux_desktop::portal {
namespace {

using fake::FakeHotKeyService;
using test_portal::Shortcut;

const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
// The id expected for the default preset; activations with another id must not count as presses.
constexpr const char* kBoundId = "open-history-shift-logo-v";

// Plays org.freedesktop.portal.Desktop's GlobalShortcuts: each request is
// answered with its Response right after the call's reply.
class StandInPortal final : public QDBusVirtualObject {
public:
    // SubPath makes this one object also receive calls to the session paths below the desktop
    // path, such as Close. The object is registered before the name, so a client that sees the
    // name finds the object there.
    explicit StandInPortal(QDBusConnection bus) : bus_(bus) {
        bus_.registerVirtualObject(kDesktopPath, this, QDBusConnection::SubPath);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // What the portal answers; the results get the session handle unless told.
    uint createResponse = 0;
    bool listAtCreation = true;  // as KDE Plasma 5.27 does
    // Returns a variant rather than a string so that a case can answer with a wrong type or a
    // foreign path, while session keeps the true path.
    std::function<QVariant(const QString& session)> sessionHandle = [](const QString& s) { return QVariant(s); };
    uint bindResponse = 0;
    // When false, a BindShortcuts call still succeeds but its results do not name the shortcut.
    bool bindLists = true;

    int createCalls = 0;
    int bindCalls = 0;
    int closeCalls = 0;
    // Taken from the options of the latest CreateSession call and echoed by listed();
    // BindShortcuts does not change it.
    QList<Shortcut> asked;
    // The path of the latest session, kept after Close so that a test can still send signals for
    // it.
    QString session;

    // The sending connection is a parameter because the sender is part of what is tested: the same
    // signal from another connection must be ignored.
    void emitActivated(QDBusConnection from, const QString& sessionPath, const QString& id) {
        auto signal = QDBusMessage::createSignal(kDesktopPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                 QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1) << QVariantMap();
        from.send(signal);
    }
    void emitClosed() { emitSessionClosed(bus_, session); }

    QString introspect(const QString&) const override { return {}; }
    // Returning true means the call has been answered here; false leaves it to QtDBus to reply
    // with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        // Counted whatever object path it was sent to.
        if (member == QLatin1String("Close")) {
            ++closeCalls;
            connection.send(message.createReply());
            return true;
        }
        const auto arguments = message.arguments();
        // For an incoming call, service() is the caller's unique name. The portal's paths use it
        // without the colon and with underscores: :1.42 becomes 1_42.
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        if (member == QLatin1String("CreateSession") && arguments.size() == 1) {
            ++createCalls;
            const auto options = qdbus_cast<QVariantMap>(arguments[0]);
            const QString token = options.value(QStringLiteral("handle_token")).toString();
            // Built from the caller's own token, so a caller that repeats its token gets the same
            // path again.
            session = kDesktopPath + "/session/" + sender + "/" +
                      options.value(QStringLiteral("session_handle_token")).toString();
            // A list nested in a variant map arrives still marshalled, as a QDBusArgument, and has
            // to be cast explicitly.
            asked = qdbus_cast<QList<Shortcut>>(options.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
            QVariantMap results{{QStringLiteral("session_handle"), sessionHandle(session)}};
            if (listAtCreation) results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(listed()));
            answer(message, connection, sender, token, createResponse, results);
            return true;
        }
        if (member == QLatin1String("BindShortcuts") && arguments.size() == 4) {
            ++bindCalls;
            // The options come last, after the session handle, the shortcuts and the parent
            // window.
            const auto options = qdbus_cast<QVariantMap>(arguments[3]);
            QVariantMap results;
            if (bindLists) results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(listed()));
            answer(message, connection, sender, options.value(QStringLiteral("handle_token")).toString(),
                   bindResponse, results);
            return true;
        }
        return false;
    }

private:
    QList<Shortcut> listed() const {
        QList<Shortcut> list;
        for (const auto& shortcut : asked) {
            // Keeps the id and description asked for, but always reports the trigger as
            // Meta+Shift+V, the text that the log line is checked for.
            list.push_back({shortcut.id, {{QStringLiteral("description"), shortcut.properties.value("description")},
                                          {QStringLiteral("trigger_description"), QStringLiteral("Meta+Shift+V")}}});
        }
        return list;
    }
    // Sends two messages back to back: the reply naming the request path, then the Response signal
    // on that path. A client that subscribes only after reading the reply could miss the signal,
    // so it has to work the path out beforehand from its bus name and its handle_token.
    void answer(const QDBusMessage& call, const QDBusConnection& connection, const QString& sender,
                const QString& token, uint response, const QVariantMap& results) {
        const QString request = kDesktopPath + "/request/" + sender + "/" + token;
        connection.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        auto signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                 QStringLiteral("Response"));
        signal << response << results;
        connection.send(signal);
    }

    QDBusConnection bus_;
};

class PortalHotKey : public testing::Test {
protected:
    void SetUp() override {
        // Registration has to precede the first message carrying these types, or QtDBus cannot
        // marshal them.
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        ASSERT_TRUE(bus.ok());
    }

    std::unique_ptr<StandInPortal> startPortal() {
        // Kept in the fixture so that tests can send signals from the very connection that owns
        // the portal's name.
        portalBus = bus.connect(QStringLiteral("portal"));
        return std::make_unique<StandInPortal>(portalBus);
    }
    std::unique_ptr<PortalHotKeyService> startService() {
        auto service = std::make_unique<PortalHotKeyService>(fallback, logger, bus.connect(QStringLiteral("client")));
        // A new counter for each service. The handler shares its ownership, so the count stays
        // valid for as long as the handler exists.
        presses = std::make_shared<int>(0);
        pressHandler = service->installPressedHandler([count = presses] { ++*count; });
        return service;
    }
    // Asks for the chord that the portal sees as SHIFT+LOGO+v. A value only says that the
    // registration was accepted; the binding finishes later, on the event loop.
    std::optional<Cancellable> registerDefault(PortalHotKeyService& service) {
        const HotKeyPreset preset = HotKeyPreset::cmdShiftV;
        return service.registerHotKey(preset.keyCode(), preset.carbonModifiers());
    }
    // Searches all lines since the last clear, not just the newest, so a test that repeats a step
    // has to clear the log or count lines.
    bool logged(std::string_view part) const {
        for (const auto& line : logger.lines) {
            if (line.message.find(part) != std::string::npos) return true;
        }
        return false;
    }
    int loggedErrors() const {
        int count = 0;
        for (const auto& line : logger.lines) count += line.level == LogLevel::Error;
        return count;
    }
    // A round trip through the bus from `connection`: what it sent before is on its way.
    static void settle(QDBusConnection connection) { connection.interface()->serviceOwner(QStringLiteral("x.none")); }

    // Declared first and so destroyed last, after the members that use it.
    PrivateBus bus;
    // An unconnected placeholder until startPortal() assigns the real one.
    QDBusConnection portalBus{QString()};
    FakeHotKeyService fallback;
    fake::FakeLogger logger;
    std::shared_ptr<int> presses;
    Cancellable pressHandler;
};

TEST_F(PortalHotKey, BoundAtCreationAsOnKde527AndOnlyThePortalsActivationForItCounts) {
    auto portal = startPortal();
    auto service = startService();
    auto handle = registerDefault(*service);
    ASSERT_TRUE(handle);
    // The answers arrive through the event loop, so the log line is the sign that the binding is
    // complete.
    ASSERT_TRUE(waitFor([&] { return logged("hotkey: bound through the GlobalShortcuts portal"); }));
    EXPECT_TRUE(logged("as open-history-shift-logo-v (asked for SHIFT+LOGO+v, the desktop shows Meta+Shift+V)"));
    EXPECT_EQ(portal->bindCalls, 0) << "no second confirmation for a shortcut the session holds";
    ASSERT_EQ(portal->asked.size(), 1);
    EXPECT_EQ(portal->asked[0].properties.value("description").toString(), QStringLiteral("클립보드 기록 열기"));
    EXPECT_TRUE(portal->session.endsWith(QStringLiteral("/quillbin")));

    // Another program sends the same signal, and the portal sends it for
    // another session and another shortcut: none is a press.
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    // Session and id are both right here; only the sender is wrong.
    portal->emitActivated(impostor, portal->session, kBoundId);
    settle(impostor);
    portal->emitActivated(portalBus, portal->session + "x", kBoundId);
    portal->emitActivated(portalBus, portal->session, QStringLiteral("open-history-alt-logo-v"));
    // The valid signal goes last. The bus keeps one sender's messages in order, so once this press
    // is counted the two before it have been dealt with.
    portal->emitActivated(portalBus, portal->session, kBoundId);
    ASSERT_TRUE(waitFor([&] { return *presses >= 1; }));
    // Lets a surplus press arrive before the exact count is checked.
    settle(portalBus);
    QCoreApplication::processEvents();
    EXPECT_EQ(*presses, 1);
    EXPECT_TRUE(fallback.events().size() <= 1) << "the fallback holds no chord";  // its handler only

    // Released: the session is closed and presses for it no longer count.
    handle.reset();
    ASSERT_TRUE(waitFor([&] { return portal->closeCalls == 1; }));
    portal->emitActivated(portalBus, portal->session, kBoundId);
    settle(portalBus);
    QCoreApplication::processEvents();
    EXPECT_EQ(*presses, 1);

    // Bound again, the chord gets a session of its own: the last one may still
    // be closing under its path.
    const QString first = portal->session;
    auto again = registerDefault(*service);
    // logged() would already be true from the first binding, so the lines are counted instead.
    auto boundLines = [&] {
        return std::ranges::count_if(logger.lines, [](const auto& line) {
            return line.message.find("hotkey: bound through the GlobalShortcuts portal") != std::string::npos;
        });
    };
    ASSERT_TRUE(waitFor([&] { return boundLines() == 2; }));
    EXPECT_EQ(portal->createCalls, 2);
    EXPECT_NE(portal->session, first);
    portal->emitActivated(portalBus, portal->session, kBoundId);
    EXPECT_TRUE(waitFor([&] { return *presses == 2; }));
}

// With no shortcut in the CreateSession results, the service has to make exactly one BindShortcuts
// call before presses count.
TEST_F(PortalHotKey, BoundByBindShortcutsWhereTheSessionStartsEmpty) {
    auto portal = startPortal();
    portal->listAtCreation = false;
    auto service = startService();
    auto handle = registerDefault(*service);
    ASSERT_TRUE(waitFor([&] { return logged("hotkey: bound through the GlobalShortcuts portal"); }));
    EXPECT_EQ(portal->bindCalls, 1);
    portal->emitActivated(portalBus, portal->session, kBoundId);
    EXPECT_TRUE(waitFor([&] { return *presses == 1; }));
}

// Each way the binding fails ends with one error line and the chord held by the
// fallback; the portal is not asked again.
TEST_F(PortalHotKey, RefusedOrMalformedAnswersFallBackOnceToTheOtherService) {
    struct Case {
        const char* name;
        std::function<void(StandInPortal&)> arrange;
        const char* why;
    };
    // The first four cases fail at CreateSession, the last two at BindShortcuts, which is reached
    // only because listAtCreation is off. Response 1 is reported as the user declining, another
    // nonzero code by its number.
    const Case cases[] = {
        {"declined", [](StandInPortal& p) { p.createResponse = 1; }, "the user declined it"},
        {"failed", [](StandInPortal& p) { p.createResponse = 2; }, "the portal answered 2"},
        {"handle of the wrong type", [](StandInPortal& p) { p.sessionHandle = [](const QString&) { return QVariant(7); }; },
         "no session handle"},
        {"handle outside the portal's sessions",
         [](StandInPortal& p) { p.sessionHandle = [](const QString&) { return QVariant(QStringLiteral("/x/y")); }; },
         "no session handle"},
        {"binding declined",
         [](StandInPortal& p) {
             p.listAtCreation = false;
             p.bindResponse = 1;
         },
         "the user declined it"},
        {"binding answered without the shortcut",
         [](StandInPortal& p) {
             p.listAtCreation = false;
             p.bindLists = false;
         },
         "the desktop did not bind the shortcut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the error of the case before would satisfy the wait below at once.
        logger.lines.clear();
        FakeHotKeyService::Chord chord{HotKeyPreset(HotKeyPreset::cmdShiftV).keyCode(),
                                       HotKeyPreset(HotKeyPreset::cmdShiftV).carbonModifiers()};
        auto portal = startPortal();
        c.arrange(*portal);
        {
            auto service = startService();
            auto handle = registerDefault(*service);
            ASSERT_TRUE(handle);
            ASSERT_TRUE(waitFor([&] { return loggedErrors() == 1; }));
            EXPECT_TRUE(logged(c.why)) << logger.lines.back().message;
            // The fallback must hold exactly the chord that was asked for, and hold it once.
            EXPECT_EQ(fallback.grabbed(), std::vector{chord});
            EXPECT_FALSE(logged("bound through"));

            // Another preset now goes to the fallback without a word.
            const int calls = portal->createCalls;
            auto other = service->registerHotKey(HotKeyPreset(HotKeyPreset::optCmdV).keyCode(),
                                                 HotKeyPreset(HotKeyPreset::optCmdV).carbonModifiers());
            EXPECT_TRUE(other);
            EXPECT_EQ(portal->createCalls, calls);
            EXPECT_EQ(loggedErrors(), 1);
        }
        EXPECT_TRUE(fallback.grabbed().empty()) << "released with the service";
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
}

TEST_F(PortalHotKey, NoPortalOnTheBusOrTheSessionClosedByItFallsBack) {
    {
        auto service = startService();
        auto handle = registerDefault(*service);
        ASSERT_TRUE(waitFor([&] { return loggedErrors() == 1; }));
        EXPECT_TRUE(logged("CreateSession failed: org.freedesktop.DBus.Error.ServiceUnknown"));
        EXPECT_EQ(fallback.grabbed().size(), 1u);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    // Brings the error count back to zero for the second half, which waits for one error of its
    // own.
    logger.lines.clear();

    auto portal = startPortal();
    auto service = startService();
    auto handle = registerDefault(*service);
    ASSERT_TRUE(waitFor([&] { return logged("bound through"); }));
    // Comes after a successful binding: losing the session later must move the chord to the
    // fallback just as a refusal does.
    portal->emitClosed();
    ASSERT_TRUE(waitFor([&] { return loggedErrors() == 1; }));
    EXPECT_TRUE(logged("the desktop closed the session"));
    // The first half's handle was released at the end of its block, so this one chord is from the
    // closed session.
    EXPECT_EQ(fallback.grabbed().size(), 1u);
}

}  // namespace
}  // namespace quillbin::linux_desktop::portal

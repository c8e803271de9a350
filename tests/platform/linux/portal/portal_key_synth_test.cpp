// Paste through a stand-in RemoteDesktop portal on a private bus: the session's
// three steps, the key codes sent, the restore token kept and offered again,
// and each refusal.
#include "platform/linux/portal/portal_key_synth.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "platform/fake/fake_logger.h"
#include "private_bus.h"

namespace quillbin::linux_desktop::portal {
namespace {

const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Plays the portal by answering calls on its own bus connection. Each session step gets a method
// reply naming a request path, then a Response signal sent from that path. SubPath registration
// brings calls on every path below the desktop object here as well, session paths included. Tests
// set the public answers before a client starts and read back what the client sent.
class StandInRemoteDesktop final : public QDBusVirtualObject {
public:
    explicit StandInRemoteDesktop(QDBusConnection bus) : bus_(bus) {
        bus_.registerVirtualObject(kDesktopPath, this, QDBusConnection::SubPath);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    uint startResponse = 0;
    // A QVariant, not a uint, so that a test can grant a value of the wrong type. An invalid one
    // leaves the key out of the results altogether.
    QVariant devices = uint(1);
    QVariant restoreToken;
    QString session;
    QVariantMap selectOptions;
    std::vector<std::pair<int, uint>> keys;  // key code, state

    void emitClosed() { emitSessionClosed(bus_, session); }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto arguments = message.arguments();
        const QString member = message.member();
        // Builds the caller's part of the path from its unique bus name: ":1.7" loses the colon
        // and becomes "1_7", since a dot may not stand in an object path.
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        // Handled ahead of the session steps because its last argument is the key state, not an
        // options map, and because the portal answers it with a plain reply and no Response.
        if (member == QLatin1String("NotifyKeyboardKeycode") && arguments.size() == 4) {
            keys.emplace_back(arguments[2].toInt(), arguments[3].toUInt());
            connection.send(message.createReply());
            return true;
        }
        // Has to come before the check for empty arguments: closing a session takes none, and the
        // call would otherwise go back as unhandled.
        if (member == QLatin1String("Close")) {
            connection.send(message.createReply());
            return true;
        }
        // Guards back() below, which needs a non-empty list. Returning false leaves it to QtDBus
        // to answer with an error.
        if (arguments.isEmpty()) return false;
        const auto options = qdbus_cast<QVariantMap>(arguments.back());
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        uint response = 0;
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            // Kept in the field as well as returned, because emitClosed() later sends its signal
            // from this same path.
            session = kDesktopPath + "/session/" + sender + "/" +
                      options.value(QStringLiteral("session_handle_token")).toString();
            results.insert(QStringLiteral("session_handle"), session);
        } else if (member == QLatin1String("SelectDevices")) {
            selectOptions = options;
        } else if (member == QLatin1String("Start")) {
            response = startResponse;
            if (devices.isValid()) results.insert(QStringLiteral("devices"), devices);
            if (restoreToken.isValid()) results.insert(QStringLiteral("restore_token"), restoreToken);
        } else {
            return false;
        }
        // A client knows its own bus name and token, so it can work out this path and listen on it
        // before calling. The reply goes out before the signal, and both leave on one connection,
        // so they arrive in that order.
        const QString request = kDesktopPath + "/request/" + sender + "/" + token;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        auto signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                 QStringLiteral("Response"));
        signal << response << results;
        connection.send(signal);
        return true;
    }

private:
    QDBusConnection bus_;
};

class PortalPaste : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a machine where dbus-daemon can't
    // start reports that and not a string of timeouts.
    void SetUp() override { ASSERT_TRUE(bus.ok() && dir.isValid()); }

    std::unique_ptr<PortalKeySynth> startSynth() {
        // The number makes each name new. QtDBus hands back the existing connection for a name
        // already in use, and two clients would then share one.
        const QString name = QStringLiteral("client%1").arg(++clients_);
        return std::make_unique<PortalKeySynth>([this] { ++offered; }, logger, tokenFile, bus.connect(name));
    }
    std::string lastLog() const { return logger.lines.empty() ? std::string() : logger.lines.back().message; }

    PrivateBus bus;
    QTemporaryDir dir;
    // Initialized from dir, so it must stay declared after it. The Quillbin folder isn't created
    // here: a client that saves a token has to make it.
    std::filesystem::path tokenFile = std::filesystem::path(dir.path().toStdString()) / "Quillbin" / "token";
    fake::FakeLogger logger;
    int offered = 0;
    int clients_ = 0;
};

TEST_F(PortalPaste, KeyboardSessionTypesShiftInsertAndKeepsTheGrantForTheNextRun) {
    StandInRemoteDesktop portal(bus.connect(QStringLiteral("portal")));
    portal.restoreToken = QStringLiteral("grant-1");
    {
        auto synth = startSynth();
        // Waits for any end of asking, not for ready alone, so that a refusal fails at once on the
        // next line with the logged reason.
        ASSERT_TRUE(waitFor([&] { return synth->state() != PortalKeySynth::State::asking; }));
        EXPECT_EQ(synth->state(), PortalKeySynth::State::ready) << lastLog();
        EXPECT_EQ(lastLog(), "paste: through the RemoteDesktop portal's keyboard");
        EXPECT_EQ(portal.selectOptions.value("types").toUInt(), 1u);
        EXPECT_EQ(portal.selectOptions.value("persist_mode").toUInt(), 2u);
        EXPECT_FALSE(portal.selectOptions.contains("restore_token"));

        synth->postPasteChord();
        ASSERT_TRUE(waitFor([&] { return portal.keys.size() == 4; }));
        // Linux key codes: 42 is left Shift and 110 is Insert, with 1 for press and 0 for release.
        // Shift goes down first and up last, so Insert is never typed without it.
        const std::vector<std::pair<int, uint>> chord{{42, 1}, {110, 1}, {110, 0}, {42, 0}};
        EXPECT_EQ(portal.keys, chord);
        EXPECT_EQ(offered, 1);
    }
    // The first client is already destroyed here, so the token must have reached the disk by
    // itself.
    std::ifstream saved(tokenFile);
    std::string token;
    std::getline(saved, token);
    EXPECT_EQ(token, "grant-1");

    // The next run offers the grant back.
    auto synth = startSynth();
    ASSERT_TRUE(waitFor([&] { return synth->state() == PortalKeySynth::State::ready; }));
    // Every SelectDevices call replaces selectOptions whole, so this token can only have come from
    // the second client.
    EXPECT_EQ(portal.selectOptions.value("restore_token").toString(), QStringLiteral("grant-1"));
}

TEST_F(PortalPaste, AFileThatHoldsNoTokenIsNotOffered) {
    std::filesystem::create_directories(tokenFile.parent_path());
    // The temporary stream closes at the end of the statement, so all 4096 bytes are written
    // before the client starts. The session must still become ready: an unusable file costs only
    // the restore offer.
    std::ofstream(tokenFile) << std::string(4096, 'x');
    StandInRemoteDesktop portal(bus.connect(QStringLiteral("portal")));
    auto synth = startSynth();
    ASSERT_TRUE(waitFor([&] { return synth->state() == PortalKeySynth::State::ready; }));
    EXPECT_FALSE(portal.selectOptions.contains("restore_token"));
}

TEST_F(PortalPaste, RefusalsTypeNothingAndAreLoggedOnce) {
    struct Case {
        const char* name;
        std::function<void(StandInRemoteDesktop&)> arrange;
        const char* why;
    };
    // The last two cases answer Start with success, 0, and fail on the devices alone. 2 lacks the
    // keyboard bit, 1. The string "1" would convert to the right number, so it shows that the type
    // is checked too.
    const Case cases[] = {
        {"declined", [](StandInRemoteDesktop& p) { p.startResponse = 1; }, "the user declined it"},
        {"no keyboard granted", [](StandInRemoteDesktop& p) { p.devices = uint(2); }, "granted no keyboard"},
        {"devices of the wrong type", [](StandInRemoteDesktop& p) { p.devices = QStringLiteral("1"); },
         "granted no keyboard"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The logger is shared by all cases, and the count of one line below must cover this case
        // only.
        logger.lines.clear();
        const QString portalName = QStringLiteral("portal%1").arg(++run);
        auto portal = std::make_unique<StandInRemoteDesktop>(bus.connect(portalName));
        c.arrange(*portal);
        auto synth = startSynth();
        ASSERT_TRUE(waitFor([&] { return synth->state() != PortalKeySynth::State::asking; }));
        EXPECT_EQ(synth->state(), PortalKeySynth::State::refused);
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(logger.lines[0].level, LogLevel::Error);
        EXPECT_NE(lastLog().find(c.why), std::string::npos) << lastLog();
        synth->postPasteChord();
        QCoreApplication::processEvents();
        EXPECT_TRUE(portal->keys.empty());
        synth.reset();
        portal.reset();
        QDBusConnection::disconnectFromBus(portalName);
    }
}

TEST_F(PortalPaste, NoPortalOrASessionClosedByItEndsThePaste) {
    {
        auto synth = startSynth();
        bool settled = false;
        synth->whenSettled([&] { settled = true; });
        ASSERT_TRUE(waitFor([&] { return settled; }));
        EXPECT_EQ(synth->state(), PortalKeySynth::State::refused);
        EXPECT_NE(lastLog().find("ServiceUnknown"), std::string::npos) << lastLog();
    }
    StandInRemoteDesktop portal(bus.connect(QStringLiteral("portal")));
    auto synth = startSynth();
    ASSERT_TRUE(waitFor([&] { return synth->state() == PortalKeySynth::State::ready; }));
    // Sent only once the client is ready, since the signal's path is the session made by
    // CreateSession. A grant already given must still turn into a refusal.
    portal.emitClosed();
    ASSERT_TRUE(waitFor([&] { return synth->state() == PortalKeySynth::State::refused; }));
    EXPECT_NE(lastLog().find("the desktop closed the session"), std::string::npos) << lastLog();
}

}  // namespace
}  // namespace quillbin::linux_desktop::portal

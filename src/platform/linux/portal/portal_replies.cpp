/*
 * Turns loosely typed D-Bus values from the portal into plain structs and optionals. Each reader
 * checks a value's exact type, or its signature if it is still marshalled, before extracting it,
 * and reports a mismatch as an empty or refused result. The stream operators give ShortcutEntry
 * its wire form, which listedShortcut() needs to read a list. The functions keep no state between
 * calls.
 */
#include "platform/linux/portal/portal_replies.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace quillbin::linux_desktop::portal {

namespace {

const QString kSessionPathPrefix = QStringLiteral("/org/freedesktop/portal/desktop/session/");
constexpr uint kKeyboard = 1;  // RemoteDesktop's device type bit

// The portal's responses: 0 success, 1 cancelled by the user, 2 anything else.
std::string refusal(uint response) {
    if (response == 1) return "the user declined it";
    return "the portal answered " + std::to_string(response);
}

// A value Qt's D-Bus layer left marshalled, when it has exactly `signature`.
std::optional<QDBusArgument> marshalled(const QVariant& value, QLatin1String signature) {
    // QtDBus delivers compound values it has not converted as a QDBusArgument. The signature is
    // compared before any extraction, so callers can stream the result straight into the matching
    // type.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != signature) return std::nullopt;
    return argument;
}

}  // namespace

// The order of the fields is the wire format, (sa{sv}): it must stay the same here and in the
// reader below.
QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

// Has to run before a ShortcutList is sent in a message; PortalHotKeyService does so in its
// constructor.
void registerShortcutTypes() {
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<ShortcutList>();
}

PortalAnswer answerOfResponse(const QList<QVariant>& arguments) {
    if (arguments.size() != 2 || arguments[0].metaType() != QMetaType::fromType<uint>()) {
        return {false, {}, "the portal's answer is malformed"};
    }
    const uint response = arguments[0].toUInt();
    // Results that come with a refusal are dropped; only the code reaches the log text.
    if (response != 0) return {false, {}, refusal(response)};
    QVariantMap results;
    // An empty map may come unmarshalled; anything but a{sv} is no answer.
    if (arguments[1].metaType() == QMetaType::fromType<QVariantMap>()) {
        results = arguments[1].toMap();
    } else if (const auto map = marshalled(arguments[1], QLatin1String("a{sv}"))) {
        *map >> results;
    } else {
        return {false, {}, "the portal's answer is malformed"};
    }
    return {true, std::move(results), {}};
}

std::optional<QString> sessionHandle(const QVariantMap& results) {
    // A missing key gives an invalid QVariant, which matches neither type below and so ends as no
    // handle.
    const QVariant value = results.value(QStringLiteral("session_handle"));
    QString path;
    if (value.metaType() == QMetaType::fromType<QString>()) {
        path = value.toString();
    } else if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        path = value.value<QDBusObjectPath>().path();
    } else {
        return std::nullopt;
    }
    // QDBusObjectPath empties itself when given an invalid path. The bare prefix, for example,
    // passes the first test but fails the second, because an object path may not end in a slash.
    if (!path.startsWith(kSessionPathPrefix) || QDBusObjectPath(path).path().isEmpty()) return std::nullopt;
    return path;
}

std::optional<ShortcutEntry> listedShortcut(const QVariantMap& results, const QString& id) {
    const auto argument = marshalled(results.value(QStringLiteral("shortcuts")), QLatin1String("a(sa{sv})"));
    if (!argument) return std::nullopt;
    ShortcutList list;
    *argument >> list;
    // If an id is listed twice, the first entry wins.
    for (const auto& entry : list) {
        if (entry.id == id) return entry;
    }
    return std::nullopt;
}

// Checks the shape only; whether the session and shortcut are this program's own is for the caller
// to compare.
std::optional<Activation> activationOf(const QList<QVariant>& arguments) {
    // Only the first two arguments are needed.
    if (arguments.size() < 2 || arguments[0].metaType() != QMetaType::fromType<QDBusObjectPath>() ||
        arguments[1].metaType() != QMetaType::fromType<QString>()) {
        return std::nullopt;
    }
    return Activation{arguments[0].value<QDBusObjectPath>().path(), arguments[1].toString()};
}

KeyboardGrant keyboardGrant(const QVariantMap& results, std::size_t tokenLimit) {
    KeyboardGrant grant;
    const QVariant devices = results.value(QStringLiteral("devices"));
    // Other device bits may be set as well: 3 & 1 is 1, so the keyboard is granted, while 2 & 1 is
    // 0.
    grant.keyboard = devices.metaType() == QMetaType::fromType<uint>() && (devices.toUInt() & kKeyboard);
    const QVariant token = results.value(QStringLiteral("restore_token"));
    // Filled in whether or not the keyboard was granted, so callers check `keyboard` first. An
    // unsuitable token is left out without spoiling the grant.
    if (token.metaType() == QMetaType::fromType<QString>() && !token.toString().isEmpty() &&
        std::size_t(token.toString().size()) <= tokenLimit) {
        grant.restoreToken = token.toString();
    }
    return grant;
}

}  // namespace quillbin::linux_desktop::portal

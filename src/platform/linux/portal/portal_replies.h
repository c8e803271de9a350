#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <optional>
#include <string>

// What the desktop portal sends back, read as input from another program: a
// value of the wrong type or shape counts as no answer, never as a fault.
namespace quillbin::linux_desktop::portal {

// What a portal request came to: the results, or why there are none, in words
// for the log.
struct PortalAnswer {
    bool granted = false;
    QVariantMap results;
    std::string refusal;
};

// The arguments of a Request's Response(u response, a{sv} results).
PortalAnswer answerOfResponse(const QList<QVariant>& arguments);

// The session handle in a CreateSession answer: an object path or, from older
// portals, a string; either way it must name a session object.
std::optional<QString> sessionHandle(const QVariantMap& results);

// One entry of the GlobalShortcuts portal's shortcut lists, a(sa{sv}).
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};
using ShortcutList = QList<ShortcutEntry>;
// Makes the shortcut types known to Qt's D-Bus marshalling (once per process).
void registerShortcutTypes();

// The entry for `id` in a results map's "shortcuts", if it is there and well formed.
std::optional<ShortcutEntry> listedShortcut(const QVariantMap& results, const QString& id);

// The shortcut that GlobalShortcuts' Activated(o session, s id, t time, a{sv})
// names, with its session.
struct Activation {
    QString session;
    QString shortcutId;
};
std::optional<Activation> activationOf(const QList<QVariant>& arguments);

// What RemoteDesktop's Start granted: the keyboard or not, and the token that
// spares the user the dialog next time (when it is a string within `tokenLimit`).
struct KeyboardGrant {
    bool keyboard = false;
    std::optional<QString> restoreToken;
};
KeyboardGrant keyboardGrant(const QVariantMap& results, std::size_t tokenLimit);

}  // namespace quillbin::linux_desktop::portal

Q_DECLARE_METATYPE(quillbin::linux_desktop::portal::ShortcutEntry)
Q_DECLARE_METATYPE(quillbin::linux_desktop::portal::ShortcutList)

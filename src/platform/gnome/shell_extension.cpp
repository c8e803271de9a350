/*
 * Carries requests to the shell extension over the session bus and brings its signals back. An
 * object comes only from connect(), which takes the program's bus name, fetches the clipboard's
 * state and subscribes to both signals before handing it out. Later requests are sent without
 * waiting, except bindHotkey, which blocks for its result. Signals land in the two private slots,
 * which refresh the cached clipboard selection and call the public callbacks if they are set.
 */
#include "platform/gnome/shell_extension.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace quillbin::gnome {

namespace {

constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kPath = "/io/github/quillbin/Quillbin/Shell";
constexpr const char* kInterface = "io.github.quillbin.Quillbin.Shell1";
// The program's own name (the one `quillbin --toggle-panel` reaches): the
// extension answers its owner only.
constexpr const char* kProgramName = "io.github.quillbin.Quillbin";
// Bounds the blocking calls, which hold up the main thread meanwhile, as well as the asynchronous
// ones.
constexpr int kCallTimeoutMs = 2000;

// Only builds the message; the caller decides whether to block on it or to pass it to
// whenAnswered.
QDBusMessage call(const char* method, const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kShellName, kPath, kInterface, method);
    message.setArguments(arguments);
    return message;
}

// Runs `then` with the reply once it arrives (or fails), on the main thread.
void whenAnswered(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then) {
    // The watcher has no parent and owns itself until its finished signal, which also comes on an
    // error or a timeout. It is freed with deleteLater because the handler runs inside its own
    // signal.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         // A failed call arrives here as an error message, so `then` has to check
                         // the reply's type before reading arguments. It is null where nobody
                         // needs the outcome.
                         if (then) then(finished->reply());
                     });
}

}  // namespace

std::unique_ptr<ShellExtension> ShellExtension::connect(std::string& failure) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        failure = "no session bus";
        return nullptr;
    }
    // Has to come before GetSelection, since the extension answers only the owner of this name.
    if (!bus.registerService(kProgramName)) {
        failure = "another program holds " + std::string(kProgramName);
        return nullptr;
    }
    const QDBusMessage reply = bus.call(call("GetSelection", {QStringLiteral("clipboard")}), QDBus::Block,
                                        kCallTimeoutMs);
    // Serial, MIME types and origin are read by index below, so any other number of arguments
    // counts as a failure.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3) {
        // An answer of the wrong shape carries no error name and gets the general text; a real
        // D-Bus error is passed on with its name and message.
        failure = reply.errorName().isEmpty() ? "the extension gave no answer"
                                              : (reply.errorName() + ": " + reply.errorMessage()).toStdString();
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ShellExtension> extension(new ShellExtension);
    const auto arguments = reply.arguments();
    extension->clipboard_ = {QStringLiteral("clipboard"), arguments[0].toULongLong(), arguments[1].toStringList(),
                             arguments[2].toString()};
    // Heard only from the shell's name: Qt matches the sender to its owner.
    const bool selection = bus.connect(kShellName, kPath, kInterface, "SelectionChanged", extension.get(),
                                       SLOT(selectionChanged(QString, qulonglong, QStringList, QString)));
    // SLOT matches the signature as text, so the parameter types here, in the destructor and in
    // the class declaration must change together.
    const bool hotkey =
        bus.connect(kShellName, kPath, kInterface, "HotkeyPressed", extension.get(), SLOT(hotkeyPressed(uint)));
    // Returning here destroys the object, and its destructor drops whichever subscription did
    // succeed.
    if (!selection || !hotkey) {
        failure = "the extension's signals could not be subscribed to";
        return nullptr;
    }
    return extension;
}

ShellExtension::~ShellExtension() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(kShellName, kPath, kInterface, "SelectionChanged", this,
                   SLOT(selectionChanged(QString, qulonglong, QStringList, QString)));
    bus.disconnect(kShellName, kPath, kInterface, "HotkeyPressed", this, SLOT(hotkeyPressed(uint)));
}

void ShellExtension::selectionChanged(const QString& which, qulonglong serial, const QStringList& mimeTypes,
                                      const QString& origin) {
    Selection selection{which, serial, mimeTypes, origin};
    // The cache is updated before the callback runs, so a handler that calls clipboard() sees the
    // new copy. Changes of the primary selection are passed on but not cached.
    if (which == QLatin1String("clipboard")) clipboard_ = selection;
    if (onSelectionChanged) onSelectionChanged(selection);
}

void ShellExtension::hotkeyPressed(uint action) {
    if (onHotkeyPressed) onHotkeyPressed(action);
}

void ShellExtension::read(const QString& which, std::uint64_t serial, const QString& mimeType, int writeFd,
                          std::function<void(bool)> done) {
    // The message holds its own duplicate of the descriptor: closing ours
    // leaves the extension the only writer, so the reader sees the end.
    const QDBusMessage message = call(
        "Read", {which, QVariant::fromValue(qulonglong(serial)), mimeType, QVariant::fromValue(QDBusUnixFileDescriptor(writeFd))});
    ::close(writeFd);
    whenAnswered(message, [done = std::move(done)](const QDBusMessage& reply) {
        // True only for a proper reply whose first argument is true; an error, a timeout or an
        // empty reply all reach `done` as false.
        const bool started = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                             reply.arguments()[0].toBool();
        if (done) done(started);
    });
}

void ShellExtension::offer(const QString& which, const QString& mimeType, int readFd,
                           std::function<void(std::optional<std::uint64_t>)> done) {
    const QDBusMessage message =
        call("Offer", {which, mimeType, QVariant::fromValue(QDBusUnixFileDescriptor(readFd))});
    ::close(readFd);
    whenAnswered(message, [done = std::move(done)](const QDBusMessage& reply) {
        // Stays empty on an error, a timeout or a reply without arguments, so `done` can tell
        // failure from any serial.
        std::optional<std::uint64_t> serial;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            serial = reply.arguments()[0].toULongLong();
        }
        if (done) done(serial);
    });
}

void ShellExtension::replace(const QString& which, std::uint64_t serial, const QString& mimeType, int readFd) {
    // The cast gives QtDBus a type it can send: on 64-bit Linux std::uint64_t is unsigned long,
    // for which it has no mapping, while qulonglong travels as the bus's 64-bit unsigned integer.
    const QDBusMessage message = call("Replace", {which, QVariant::fromValue(qulonglong(serial)), mimeType,
                                                  QVariant::fromValue(QDBusUnixFileDescriptor(readFd))});
    ::close(readFd);
    // The reply is dropped, so the caller does not learn whether the copy was still there to be
    // replaced.
    whenAnswered(message, nullptr);
}

void ShellExtension::clear(const QString& which, std::uint64_t serial) {
    whenAnswered(call("Clear", {which, QVariant::fromValue(qulonglong(serial))}), nullptr);
}

void ShellExtension::typePasteChord() { whenAnswered(call("TypePasteChord", {}), nullptr); }

// Blocks because registerHotKey must return at once whether the chord was taken.
std::optional<std::uint32_t> ShellExtension::bindHotkey(const QString& accelerator) {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call("BindHotkey", {accelerator}), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const auto action = reply.arguments()[0].toUInt();
    // Zero counts as a refusal, just like an error reply, so a caller that gets a number can hand
    // it to unbindHotkey.
    if (action == 0) return std::nullopt;
    return action;
}

// Returns before the shell has acted, so presses of this action may still come in for a moment.
void ShellExtension::unbindHotkey(std::uint32_t action) {
    whenAnswered(call("UnbindHotkey", {QVariant::fromValue(uint(action))}), nullptr);
}

void ShellExtension::placeWindow(const QString& title) { whenAnswered(call("PlaceWindow", {title}), nullptr); }

}  // namespace quillbin::gnome

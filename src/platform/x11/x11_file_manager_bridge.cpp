/*
 * Finds the folder shown in the file manager's active window, shows files there and supports
 * handing over files as offers. Folder lookup asks the FileManager1 D-Bus service for its open
 * locations, first by X window id and then by window name, and lets chooseFolder() match them with
 * the active window. Offers get a fresh private folder each, with old ones swept when the next is
 * made, and whenOpened() reports through inotify that a file is being opened.
 */
#include "platform/x11/x11_file_manager_bridge.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <QPointer>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

#include "platform/linux/file_manager_identity.h"
#include "platform/x11/x11_properties.h"
#include "platform/linux/xdg_paths.h"

namespace quillbin::x11 {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
// The main thread waits for this answer (the save runs after the key press).
constexpr int kCallTimeoutMs = 3000;

// 0 when no window is active or there is no X server to ask.
std::uint32_t activeWindow() {
    xcb_connection_t* c = xcb::qtConnection();
    return c ? xcb::activeWindow(c).value_or(XCB_WINDOW_NONE) : 0;
}

struct PropertyReply {
    QDBusMessage message;
    bool ok() const { return message.type() == QDBusMessage::ReplyMessage && !message.arguments().isEmpty(); }
    // To be called only after ok(): it takes the first argument without checking that there is
    // one. The property value comes wrapped in a variant, which is unpacked here.
    QDBusArgument argument() const {
        return message.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    }
};

PropertyReply getProperty(const QString& name) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                               QStringLiteral("Get"));
    call << kInterface << name;
    // Asking must not launch a file manager; with none running the call comes back as an error.
    call.setAutoStartService(false);
    return {QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs)};
}

std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> result;
    for (const auto& item : list) result.push_back(item.toStdString());
    return result;
}

// The replies are another program's word: anything not of the expected
// signature is ignored rather than read.
template <typename Key>
bool readLocations(const QDBusArgument& argument, const char* signature,
                   std::map<Key, std::vector<std::string>>& out) {
    // In "a{uas}" each window id maps to a list of strings, in "a{sas}" each name does. On a
    // mismatch `out` stays as it was, so the caller goes on with no locations and chooseFolder()
    // decides on that.
    if (argument.currentSignature() != QLatin1String(signature)) return false;
    QMap<std::conditional_t<std::is_same_v<Key, std::string>, QString, uint>, QStringList> map;
    argument >> map;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if constexpr (std::is_same_v<Key, std::string>) {
            out[it.key().toStdString()] = strings(it.value());
        } else {
            out[it.key()] = strings(it.value());
        }
    }
    return true;
}

FolderError errorFrom(const QDBusMessage& reply) {
    // Despite its name, errorString() gives the D-Bus error name for the enum value, so names are
    // compared with names here.
    const bool denied = reply.errorName() == QDBusError::errorString(QDBusError::AccessDenied);
    return {denied ? FolderError::Kind::notAllowed : FolderError::Kind::other,
            (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString()};
}

}  // namespace

bool X11FileManagerBridge::isFileManager(const RunningApplication& app) { return linux_desktop::isKnownFileManager(app.identifier); }

// The result is either a path that was a directory a moment ago or a FolderError saying why there
// is none. It blocks on the D-Bus calls, each with its own time limit.
InsertionFolder X11FileManagerBridge::insertionFolder(const RunningApplication& app) {
    linux_desktop::WindowLocations locations;
    auto byXid = getProperty(QStringLiteral("XUbuntuOpenLocationsXids"));
    if (byXid.ok()) {
        readLocations(byXid.argument(), "a{uas}", locations.byXid);
    } else {
        auto error = errorFrom(byXid.message);
        // A denial ends the search, so that it reaches the caller as notAllowed; other errors,
        // such as an unknown property, lead on to the lookup by name.
        if (error.kind == FolderError::Kind::notAllowed) return error;
        auto byName = getProperty(QStringLiteral("OpenWindowsWithLocations"));
        if (!byName.ok()) {
            auto second = errorFrom(byName.message);
            // When both lookups fail, a denial of the second is reported, otherwise the error of
            // the first.
            return second.kind == FolderError::Kind::notAllowed ? second : error;
        }
        // Window names say nothing about X windows: believe them only from the
        // file manager in front.
        auto owner = QDBusConnection::sessionBus().interface()->servicePid(kService);
        // The process that owns the service must be the application asked about. An unknown pid (0
        // or less) never matches.
        if (!owner.isValid() || app.pid <= 0 || std::int64_t(owner.value()) != app.pid) {
            return FolderError{FolderError::Kind::other, "the file manager in front publishes no window locations"};
        }
        readLocations(byName.argument(), "a{sas}", locations.byName);
    }
    auto choice = linux_desktop::chooseFolder(locations, activeWindow());
    if (!choice.path) return FolderError{FolderError::Kind::other, choice.failure};
    std::error_code ec;
    // The location comes from another process and may be gone or not local. With `ec` a failed
    // check counts as "not a directory" instead of throwing.
    if (!std::filesystem::is_directory(*choice.path, ec)) {
        return FolderError{FolderError::Kind::other, "not a folder: " + *choice.path};
    }
    return std::filesystem::path(*choice.path);
}

std::filesystem::path X11FileManagerBridge::desktopFolder() {
    auto desktop = linux_desktop::desktopDir();
    std::error_code ec;
    // Falls back to the home folder when the desktop folder is missing or cannot be checked.
    return std::filesystem::is_directory(desktop, ec) ? desktop : linux_desktop::homeDir();
}

void X11FileManagerBridge::select(const std::filesystem::path& file) {
    // A URI made from the path: no text for the file manager to interpret.
    const QString uri = QUrl::fromLocalFile(QFile::decodeName(file.c_str())).toString(QUrl::FullyEncoded);
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    // Never a file manager the user did not start (it would open a window of its own).
    call.setAutoStartService(false);
    // Sent without waiting, so a failure to show the file goes unnoticed here.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

std::optional<std::filesystem::path> X11FileManagerBridge::newOfferFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative, missing or unset runtime directory leads to the data directory instead.
    const fs::path base = (runtime && fs::path(runtime).is_absolute() && fs::is_directory(runtime, ec))
                              ? fs::path(runtime) / "quillbin-offers"
                              : linux_desktop::quillbinDataDir() / "offers";
    fs::create_directories(base, ec);
    // Sets the mode on a folder left from an earlier run too, so only the user can enter. If
    // creating the folder failed, this fails as well and no offer folder is returned.
    if (::chmod(base.c_str(), 0700) != 0) return std::nullopt;

    // A file manager copies an offer within moments (or after the user answered
    // its questions): an hour-old one is done with.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // If the folder cannot be opened, the iterator starts at its end and nothing is swept.
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        std::error_code ignored;
        // is_directory() follows links, hence the second test: a link to a folder is left alone. A
        // folder last changed at 10:00 goes in a call at 11:05 but stays in one at 10:50.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored) && entry.last_write_time(ignored) < old) {
            fs::remove_all(entry.path(), ignored);
        }
    }
    // mkdtemp() replaces the X's in place, so the string must be writable and holds the real path
    // afterwards. The new folder is open to the user alone.
    std::string pattern = (base / "XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

Cancellable X11FileManagerBridge::whenOpened(const std::filesystem::path& file, std::function<void()> opened) {
    // Non-blocking, because the loop that empties the descriptor below ends when read() finds
    // nothing more; a blocking one would hang the event loop there.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // On failure the caller gets an empty Cancellable and `opened` is never called.
    if (fd < 0) return {};
    if (::inotify_add_watch(fd, file.c_str(), IN_OPEN) < 0) {
        ::close(fd);
        return {};
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, opened = std::move(opened)] {
        char events[4096];
        while (::read(fd, events, sizeof events) > 0) {
        }
        // Disabled before the callback, so `opened` runs at most once, even for several opens. The
        // notifier and the descriptor stay until the cancel function below runs.
        notifier->setEnabled(false);
        opened();
    });
    QPointer<QSocketNotifier> guard(notifier);
    return Cancellable([guard, fd] {
        if (guard) {
            // The notifier must stop watching before the descriptor is closed, as its number may
            // be reused at once. Deletion is deferred because the cancel may come from `opened`,
            // inside the notifier's own signal.
            guard->setEnabled(false);
            guard->deleteLater();
        }
        ::close(fd);
    });
}

}  // namespace quillbin::x11

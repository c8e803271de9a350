/*
 * Serves the panel and the clipboard history on the session bus. A call passes through
 * handleMessage, which checks the interface and the caller's user, then goes to the panel or
 * history dispatcher, which checks the argument signature before it touches an argument. Short
 * commands are answered on the spot, while entry data travels through descriptors handled by
 * PipeWriter and PipeReader objects that the service owns until they finish. Store changes raise a
 * generation number, which both announces the change to clients and outdates the cached list file.
 */
#include "desktop/bus_service.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "desktop/bus_introspection.h"
#include "desktop/bus_names.h"
#include "platform/linux/pipe_io.h"

namespace quillbin::desktop {

// One entry of ListEntries' answer: (sssbss).
struct BusEntry {
    QString id;
    QString kind;
    QString preview;
    bool pinned = false;
    QString date;
    QString application;
};

}  // namespace quillbin::desktop

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed and opened again around it. It must also come before the first use of BusEntry in a
// QVariant.
Q_DECLARE_METATYPE(quillbin::desktop::BusEntry)

namespace quillbin::desktop {

// The order and types written here are the wire format (sssbss). Reordering the fields would break
// clients even if both operators were changed together.
QDBusArgument& operator<<(QDBusArgument& out, const BusEntry& entry) {
    out.beginStructure();
    out << entry.id << entry.kind << entry.preview << entry.pinned << entry.date << entry.application;
    out.endStructure();
    return out;
}

// Nothing here receives entries, but registering the type with QtDBus takes both directions. The
// fields are read in the order in which they are written above.
const QDBusArgument& operator>>(const QDBusArgument& in, BusEntry& entry) {
    in.beginStructure();
    in >> entry.id >> entry.kind >> entry.preview >> entry.pinned >> entry.date >> entry.application;
    in.endStructure();
    return in;
}

namespace {

using namespace std::chrono_literals;
using Refusal = HistoryCommands::Refusal;

// A reader of GetEntry's pipe that stops reading is cut off after this; the
// data of an AddEntry call must have ended after that.
constexpr auto kWriteDeadline = 30s;
constexpr auto kReadDeadline = 10s;
// Transfers under way at once; each holds at most its entry's data.
constexpr std::size_t kMaxTransfers = 16;

// Gives the full D-Bus error name: unknownEntry becomes
// "io.github.quillbin.Quillbin.Error.UnknownEntry". Clients can tell refusals apart by these
// names, so they are part of the interface. A value without a case of its own keeps the initial
// "Failed".
QString errorName(Refusal refusal) {
    const char* reason = "Failed";
    switch (refusal) {
        case Refusal::unknownEntry: reason = "UnknownEntry"; break;
        case Refusal::badForm: reason = "BadForm"; break;
        case Refusal::formMissing: reason = "FormMissing"; break;
        case Refusal::badType: reason = "BadType"; break;
        case Refusal::tooLarge: reason = "TooLarge"; break;
        case Refusal::nothingToKeep: reason = "NothingToKeep"; break;
        case Refusal::failed: break;
    }
    return QString::fromLatin1(bus_names::kErrorPrefix) + QLatin1String(reason);
}

// For reasons that arise in the transfer itself and have no Refusal value, such as "Busy" and
// "Timeout".
QString errorName(const char* reason) { return QString::fromLatin1(bus_names::kErrorPrefix) + QLatin1String(reason); }

QDBusMessage refusal(const QDBusMessage& call, const HistoryCommands::Error& error) {
    return call.createErrorReply(errorName(error.refusal), QString::fromStdString(error.message));
}

std::string utf8(const QVariant& value) { return value.toString().toStdString(); }

// The interfaces of the documented XML, as QDBusVirtualObject::introspect gives them.
QString interfacesXml() {
    // Qt puts the surrounding node element in place itself, so only the part from the first
    // "<interface" to the end of the last "</interface>" is returned. If either is missing,
    // indexOf or lastIndexOf gives -1 and the result is empty.
    const QString xml = QString::fromUtf8(kBusIntrospectionXml);
    const auto first = xml.indexOf(QLatin1String("<interface"));
    const QLatin1String end("</interface>");
    const auto last = xml.lastIndexOf(end);
    if (first < 0 || last < first) return {};
    return xml.mid(first, last + end.size() - first);
}

}  // namespace

template <typename Transfer>
void BusService::dropLater(std::list<std::unique_ptr<Transfer>>& transfers, Transfer* done) {
    // A transfer reports its end through a callback that it holds itself, so erasing it right
    // there would destroy the object while its own code is still running. A zero timer puts the
    // removal off until control is back in the event loop. With `this` as context, the timer is
    // dropped together with the service, so the reference to the list cannot outlive it.
    QTimer::singleShot(0, this, [&transfers, done] {
        transfers.remove_if([done](const auto& transfer) { return transfer.get() == done; });
    });
}

BusService::BusService(Panel panel, HistoryCommands& history, ClipboardStore& store)
    : panel_(std::move(panel)), history_(history) {
    // Both the structure and its list must be registered before a reply carries them, or QtDBus
    // cannot marshal the answer to ListEntries.
    qDBusRegisterMetaType<BusEntry>();
    qDBusRegisterMetaType<QList<BusEntry>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The object goes up before the name is claimed, so a client that sees the name appear can
    // call at once and find something at the path.
    if (!bus.registerVirtualObject(bus_names::kPath, this)) return;
    registered_ = bus.registerService(bus_names::kService);
    // The name is refused when another process already owns it. The object is then withdrawn and
    // the store is not observed, so this instance neither answers nor sends signals.
    if (!registered_) {
        bus.unregisterObject(bus_names::kPath);
        return;
    }
    changes_ = store.observe([this] {
        // Raised before the signal goes out: a client that lists again on hearing Changed must not
        // be given the file cached for the earlier state.
        ++generation_;
        QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal(bus_names::kPath, bus_names::kHistoryInterface, QStringLiteral("Changed")));
    });
}

BusService::~BusService() {
    // Observation ends first, so that no Changed signal is sent while the object and the name are
    // being withdrawn.
    changes_ = {};
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(bus_names::kPath);
    bus.unregisterService(bus_names::kService);
}

QString BusService::introspect(const QString&) const {
    // Built on the first request and kept, since the XML is a constant. The path argument is
    // ignored because a single object is served.
    static const QString xml = interfacesXml();
    return xml;
}

bool BusService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const bool panel = message.interface() == QLatin1String(bus_names::kPanelInterface);
    const bool history = message.interface() == QLatin1String(bus_names::kHistoryInterface);
    // False tells QtDBus that the message was not handled here, which leaves the reply to Qt. Past
    // this point the function answers the call itself and returns true, also when it refuses.
    if (!panel && !history) return false;
    // The session bus is the user's own, but a bus may be shared: only this
    // user's programs may reach the history.
    if (!fromThisUser(message.service(), connection)) {
        connection.send(message.createErrorReply(QDBusError::AccessDenied, "not this user's program"));
        return true;
    }
    if (panel) {
        answerPanel(message, connection);
    } else {
        answerHistory(message, connection);
    }
    return true;
}

bool BusService::fromThisUser(const QString& sender, const QDBusConnection& connection) {
    // A unique name is never given to another connection while the bus runs,
    // so its user is asked once (a round trip through the bus daemon that a
    // key binding's toggle would otherwise wait for at every press).
    if (const auto known = knownCallers_.constFind(sender); known != knownCallers_.constEnd()) return *known;
    const auto uid = connection.interface()->serviceUid(sender);
    // A failed lookup counts as a stranger but is not remembered, so the same caller is looked up
    // again on its next call.
    if (!uid.isValid()) return false;
    const bool ours = uid.value() == ::getuid();
    if (!sender.startsWith(QLatin1Char(':'))) return ours;  // a well-known name can change hands
    // Unique names pile up as short-lived command lines come and go. Emptying the whole table at
    // 256 names keeps it bounded, and costs each later caller just one more lookup.
    if (knownCallers_.size() >= 256) knownCallers_.clear();
    knownCallers_.insert(sender, ours);
    return ours;
}

void BusService::answerPanel(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    // Points at the member function object itself, so null means an unknown method, while an empty
    // function means a known method with nothing attached. The latter still gets a normal reply.
    std::function<void()>* action = member == QLatin1String("TogglePanel") ? &panel_.toggle
                                    : member == QLatin1String("ShowPanel") ? &panel_.show
                                                                           : nullptr;
    if (!action) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no such method: " + member));
        return;
    }
    if (!message.signature().isEmpty()) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, member + " takes no arguments"));
        return;
    }
    // The reply goes out before the panel is touched, so the caller does not wait for a window to
    // appear. It therefore confirms that the request was taken, not that the panel is visible.
    connection.send(message.createReply());
    if (*action) (*action)();
}

void BusService::answerHistory(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    // Has to succeed before `args` is indexed: the list holds only what the caller sent, and
    // args[2] on a shorter one would be out of range. For "uus" it guarantees two unsigned
    // integers and a string. On a mismatch the error has already been sent, so the caller just
    // returns.
    auto expect = [&](const char* wanted) {
        if (signature == QLatin1String(wanted)) return true;
        connection.send(message.createErrorReply(
            QDBusError::InvalidArgs, member + " takes (" + QLatin1String(wanted) + "), not (" + signature + ")"));
        return false;
    };
    // For commands whose success carries no value: a refusal becomes a named error, anything else
    // an empty reply.
    auto answer = [&](const auto& result) {
        if (const auto* refused = std::get_if<HistoryCommands::Error>(&result)) {
            connection.send(refusal(message, *refused));
        } else {
            connection.send(message.createReply());
        }
    };

    if (member == QLatin1String("ListEntries")) {
        if (!expect("uus")) return;
        const auto result = history_.list(args[0].toUInt(), args[1].toUInt(), utf8(args[2]));
        if (const auto* refused = std::get_if<HistoryCommands::Error>(&result)) {
            connection.send(refusal(message, *refused));
            return;
        }
        const auto& page = std::get<HistoryCommands::Page>(result);
        QList<BusEntry> entries;
        entries.reserve(qsizetype(page.rows.size()));
        for (const auto& row : page.rows) {
            entries.push_back({QString::fromStdString(row->id), QString::fromStdString(row->kind),
                               QString::fromStdString(row->preview), row->pinned, QString::fromStdString(row->date),
                               QString::fromStdString(row->application)});
        }
        // The total comes before the array, matching the order of the reply's two values in
        // ListEntryRecords, where a descriptor takes the place of the array.
        connection.send(message.createReply({QVariant::fromValue(uint(page.total)), QVariant::fromValue(entries)}));
    } else if (member == QLatin1String("ListEntryRecords")) {
        if (expect("uus")) listEntryRecords(message, connection);
    } else if (member == QLatin1String("GetEntry")) {
        if (expect("ss")) getEntry(message, connection);
    } else if (member == QLatin1String("CopyEntry")) {
        if (expect("s")) answer(history_.copy(utf8(args[0])));
    } else if (member == QLatin1String("PasteEntry")) {
        if (expect("sb")) answer(history_.paste(utf8(args[0]), args[1].toBool()));
    } else if (member == QLatin1String("PinEntry") || member == QLatin1String("UnpinEntry")) {
        // One branch serves both methods, and the method name decides the flag: PinEntry passes
        // true, UnpinEntry false.
        if (expect("s")) answer(history_.setPinned(utf8(args[0]), member == QLatin1String("PinEntry")));
    } else if (member == QLatin1String("DeleteEntry")) {
        if (expect("s")) answer(history_.remove(utf8(args[0])));
    } else if (member == QLatin1String("Clear")) {
        if (!expect("")) return;
        history_.clear();
        connection.send(message.createReply());
    } else if (member == QLatin1String("AddEntry")) {
        if (expect("hs")) addEntry(message, connection);
    } else {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no such method: " + member));
    }
}

namespace {

// `bytes` in a sealed memory file: the caller reads it at its own pace, and no
// one can change it after it was written. -1 if it could not be made.
int sealedMemoryFile(const std::string& bytes) {
    // Sealing must be allowed when the file is created; without MFD_ALLOW_SEALING the F_ADD_SEALS
    // call below would be refused.
    const int fd = ::memfd_create("quillbin-entries", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    std::size_t written = 0;
    while (fd >= 0 && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += std::size_t(n);
    }
    // The seals come after the last byte, since F_SEAL_WRITE would block the writing itself.
    // F_SEAL_SEAL fixes the set, so no further seal can be added. A partly written file is closed
    // and never handed out. Empty `bytes` skip the loop and give a valid empty file.
    if (fd < 0 || written != bytes.size() ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void BusService::listEntryRecords(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList args = message.arguments();
    const std::uint32_t offset = args[0].toUInt(), limit = args[1].toUInt();
    const std::string search = utf8(args[2]);
    // The last list file is reused only if the generation and all three arguments match. Two equal
    // calls with no store change between them cost one history query, and the second merely opens
    // the file again. A change raises generation_ from, say, 7 to 8, and the next call rebuilds
    // the file.
    if (!lastRecords_ || lastRecords_->generation != generation_ || lastRecords_->offset != offset ||
        lastRecords_->limit != limit || lastRecords_->search != search) {
        // Dropped before the query, so the old file is released before a new one is built, and a
        // refusal or failure below leaves no outdated record behind.
        lastRecords_.reset();
        const auto result = history_.list(offset, limit, search);
        if (const auto* refused = std::get_if<HistoryCommands::Error>(&result)) {
            connection.send(refusal(message, *refused));
            return;
        }
        const auto& page = std::get<HistoryCommands::Page>(result);
        const int fd = sealedMemoryFile(entryRecords(page.rows));
        if (fd < 0) {
            connection.send(message.createErrorReply(errorName("Failed"), "the list could not be written"));
            return;
        }
        // The shared pointer owns the descriptor, not just the integer: its deleter closes the
        // file when the last holder lets go. Replacing or resetting lastRecords_ therefore needs
        // no explicit close.
        auto file = std::shared_ptr<const int>(new int(fd), [](const int* owned) {
            ::close(*owned);
            delete owned;
        });
        lastRecords_ = Records{generation_, offset, limit, page.total, search, std::move(file)};
    }
    // Each caller gets the file opened afresh, read-only: a position of its
    // own (one caller reading it through never leaves the next at its end).
    const std::string path = "/proc/self/fd/" + std::to_string(*lastRecords_->sealedFile);
    // The cached descriptor itself is not sent, because a duplicate of it would share one file
    // position among all callers. Opening the path under /proc makes an independent one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        connection.send(message.createErrorReply(errorName("Failed"), "the list could not be written"));
        return;
    }
    // The reply carries a copy of the descriptor; ours closes once it is sent.
    connection.send(message.createReply(
        {QVariant::fromValue(uint(lastRecords_->total)), QVariant::fromValue(QDBusUnixFileDescriptor(fd))}));
    ::close(fd);
}

void BusService::getEntry(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList args = message.arguments();
    auto data = history_.read(utf8(args[0]), utf8(args[1]));
    if (const auto* refused = std::get_if<HistoryCommands::Error>(&data)) {
        connection.send(refusal(message, *refused));
        return;
    }
    // A writer counts until dropLater has removed it from the list, so a transfer that has just
    // ended may still hold its place until the event loop runs again. The seventeenth transfer at
    // once is answered with Busy.
    if (writers_.size() >= kMaxTransfers) {
        connection.send(message.createErrorReply(errorName("Busy"), "too many transfers are under way"));
        return;
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of child processes. A child that inherited the write end would
    // hold the pipe open, and the reader would never see the end of the data.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        connection.send(message.createErrorReply(errorName("Failed"), "no pipe could be made"));
        return;
    }
    // The reply carries a copy of the read end; ours closes once it is sent.
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[0]))));
    ::close(fds[0]);
    // Moved out of the result rather than copied. The data belongs to the transfer from here on,
    // so a later change to the history does not affect what the reader receives.
    auto bytes = std::make_shared<const Bytes>(std::move(std::get<Bytes>(data)));
    // The callback needs the writer's address, which does not exist until the constructor returns.
    // Both share this slot, which is filled in right after construction.
    auto finished = std::make_shared<linux_desktop::PipeWriter*>(nullptr);
    auto* writer = new linux_desktop::PipeWriter(fds[1], std::move(bytes), kWriteDeadline, [this, finished] {
        if (*finished) dropLater(writers_, *finished);
    });
    *finished = writer;
    // The list takes ownership. The raw pointer in the slot serves afterwards to find the element
    // to remove.
    writers_.emplace_back(writer);
}

void BusService::addEntry(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList args = message.arguments();
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(args[0]);
    const std::string mimeType = utf8(args[1]);
    if (readers_.size() >= kMaxTransfers) {
        connection.send(message.createErrorReply(errorName("Busy"), "too many transfers are under way"));
        return;
    }
    // The received descriptor belongs to the QDBusUnixFileDescriptor object and closes with it,
    // yet reading goes on after this function has returned. The duplicate gives the reader one of
    // its own.
    const int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    struct stat status {};
    // A directory can be opened and passed like a file but yields no bytes to read, so it is
    // turned away here with the invalid descriptors.
    if (fd < 0 || ::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        if (fd >= 0) ::close(fd);
        connection.send(message.createErrorReply(errorName("Failed"), "the descriptor gives no data to read"));
        return;
    }
    // A regular file tells its size beforehand, so one that is too large is refused without
    // reading it. A pipe has no such size; for it the limit given to the reader applies. A file of
    // exactly kMaxAddBytes passes.
    if (S_ISREG(status.st_mode) && std::uint64_t(status.st_size) > HistoryCommands::kMaxAddBytes) {
        ::close(fd);
        connection.send(refusal(message, {Refusal::tooLarge, "the copy is larger than 64 MiB"}));
        return;
    }
    // Tells QtDBus that the reply comes later. From here on each outcome in the callbacks below
    // has to send one, or the caller waits until its own timeout.
    message.setDelayedReply(true);
    const bool regularFile = S_ISREG(status.st_mode);
    auto finished = std::make_shared<linux_desktop::PipeReader*>(nullptr);
    // The callback holds copies of the message, the connection and the type, because the
    // references passed to this function are gone by the time it runs.
    auto* reader = new linux_desktop::PipeReader(
        fd, HistoryCommands::kMaxAddBytes, kReadDeadline,
        [this, message, connection, mimeType, regularFile, finished](linux_desktop::ReadResult result) {
            if (result.end != linux_desktop::ReadEnd::complete) {
                const char* why = result.end == linux_desktop::ReadEnd::tooLarge ? "the data was larger than 64 MiB"
                                  : result.end == linux_desktop::ReadEnd::silent ? "nothing came for 10 s"
                                  : regularFile                            ? "the file could not be read"
                                                                           : "the data could not be read";
                // Silence gets the name Timeout, so a client can tell a stalled source from the
                // other failures, which share Failed and differ in their text.
                connection.send(message.createErrorReply(
                    errorName(result.end == linux_desktop::ReadEnd::silent ? "Timeout" : "Failed"), why));
            } else {
                // A picture is answered once the worker has checked it.
                history_.add(mimeType, std::move(result.bytes),
                             [message, connection](const HistoryCommands::Result<std::string>& id) {
                                 // The answer may arrive after the reader is gone, so this inner
                                 // callback captures only the message and the connection, not the
                                 // service or the reader.
                                 if (const auto* refused = std::get_if<HistoryCommands::Error>(&id)) {
                                     connection.send(refusal(message, *refused));
                                 } else {
                                     connection.send(
                                         message.createReply(QString::fromStdString(std::get<std::string>(id))));
                                 }
                             });
            }
            // Queued whether or not the read succeeded, and without waiting for the history's
            // answer: the bytes have been moved out by then, and the reader's place is free for
            // another call.
            if (*finished) dropLater(readers_, *finished);
        });
    *finished = reader;
    readers_.emplace_back(reader);
}

}  // namespace quillbin::desktop

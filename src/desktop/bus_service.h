#pragma once

#include <QDBusVirtualObject>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "base/cancellable.h"
#include "shell/history_commands.h"

namespace quillbin::linux_desktop {
class PipeReader;
class PipeWriter;
}  // namespace quillbin::linux_desktop

namespace quillbin::desktop {

// The running program on the session bus (data/dbus/io.github.quillbin.Quillbin.xml):
// owns the name while it lives, opens the panel for a compositor's key binding
// (`quillbin toggle-panel`), and serves the history to scripts through
// HistoryCommands. Only this user's programs are answered. Data goes through
// file descriptors read and written on the main loop with size limits and
// deadlines, so no caller can block the program or make it hold unbounded memory.
class BusService final : public QDBusVirtualObject {
public:
    struct Panel {
        std::function<void()> toggle;
        std::function<void()> show;
    };
    BusService(Panel panel, HistoryCommands& history, ClipboardStore& store);
    ~BusService() override;

    // False when the bus is unreachable or another instance owns the name.
    bool registered() const { return registered_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool fromThisUser(const QString& sender, const QDBusConnection& connection);
    void answerPanel(const QDBusMessage& message, const QDBusConnection& connection);
    void answerHistory(const QDBusMessage& message, const QDBusConnection& connection);
    void getEntry(const QDBusMessage& message, const QDBusConnection& connection);
    void listEntryRecords(const QDBusMessage& message, const QDBusConnection& connection);
    void addEntry(const QDBusMessage& message, const QDBusConnection& connection);
    // Drops a finished transfer once the call that ended it has returned.
    template <typename Transfer>
    void dropLater(std::list<std::unique_ptr<Transfer>>& transfers, Transfer* done);

    Panel panel_;
    HistoryCommands& history_;
    Cancellable changes_;
    // The last page handed over as records, kept until the history changes:
    // a launcher lists the same whole history at every press.
    // The last page listed, kept as the sealed memory file it was sent in:
    // asked again (a launcher lists at every press), it is sent again unwritten.
    struct Records {
        std::uint64_t generation = 0;
        std::uint32_t offset = 0, limit = 0, total = 0;
        std::string search;
        std::shared_ptr<const int> sealedFile;  // closed with the last copy
    };
    std::optional<Records> lastRecords_;
    std::uint64_t generation_ = 0;  // counts the history's changes
    QHash<QString, bool> knownCallers_;  // unique bus name → of this user
    std::list<std::unique_ptr<linux_desktop::PipeWriter>> writers_;
    std::list<std::unique_ptr<linux_desktop::PipeReader>> readers_;
    bool registered_ = false;
};

}  // namespace quillbin::desktop

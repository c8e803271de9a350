#pragma once

#include <QObject>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/logger.h"
#include "platform/pasteboard.h"
#include "platform/gnome/shell_extension.h"
#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/read_plan.h"

namespace quillbin::linux_desktop {
class PipeWriter;
}  // namespace quillbin::linux_desktop

namespace quillbin::gnome {

// The clipboard under GNOME Shell, through Quillbin's shell extension.
//
// What of a copy is read, in what order, within which limits, and what is
// offered is the one clipboard policy every Linux session follows
// (platform/linux/clipboard). The getters answer from a snapshot: when another
// program copies, the forms the policy reads are read through pipes the
// extension writes into, on the main loop, and only once all have arrived does
// the change count move on. A password manager's mark is read alone first, so
// a secret's content is never read. This program's own writes are counted at
// once and offered on the next turn of the loop as one copy; GNOME 43 takes
// one MIME type per copy, so the form a paste most often needs wins (see
// offeredForm). When a program's copy ends, GNOME itself puts its text back:
// that copy is not a new one, and when the copy it repeats was marked secret
// (or not to be kept) the latest kept copy takes its place. When the copy ends
// and GNOME puts nothing back (a picture, files), the copy is offered again.
class GnomePasteboard final : public Pasteboard {
public:
    GnomePasteboard(ShellExtension& extension, Logger& logger);
    ~GnomePasteboard() override;

    std::int64_t changeCount() override { return changeCount_; }
    Cancellable notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() override { return snapshot_.types; }
    std::vector<std::string> filePaths() override { return snapshot_.filePaths; }
    bool hasFileURLs() override { return !snapshot_.filePaths.empty(); }
    std::optional<std::string> string() override { return snapshot_.text; }
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;

    // Offers the clipboard's content as the primary selection too, for the
    // programs (terminals) that paste that one on Shift+Insert.
    void mirrorToPrimary();
    // Offers this program's writes of this turn of the loop now rather than on
    // the next turn (a paste chord follows them).
    void offerWrittenNow();

    using Contents = linux_desktop::clipboard::ClipboardContents;
    // The one form of `contents` a GNOME 43 copy carries (among the policy's
    // offer): text first, as editors, terminals and fields paste it and the
    // store's text entries carry their rich forms beside it; then the picture,
    // then the file list (text/uri-list, which GTK file managers read).
    static std::optional<linux_desktop::clipboard::OfferedTarget> offeredForm(const Contents& contents);

private:
    struct Fetch;

    void selectionChanged(const ShellExtension::Selection& selection);
    void startFetch(const ShellExtension::Selection& selection);
    void fetchDone(Fetch* fetch, Contents contents);
    void scheduleOffer();
    // With `replacing`, only while that copy is still the clipboard's.
    void offer(const Contents& contents, const QString& which, std::optional<std::uint64_t> replacing = std::nullopt);
    void retireWriter(std::uint64_t id);

    ShellExtension& extension_;
    Logger& logger_;
    QObject context_;
    std::int64_t changeCount_ = 0;
    ObserverList changeObservers_;
    Contents snapshot_;
    // The current copy may be served again after its program has gone
    // (read in full, no marker), and GNOME puts back its text itself.
    bool keepable_ = false;
    bool gnomeRestoresText_ = false;
    std::unique_ptr<Fetch> fetch_;
    std::unique_ptr<Fetch> spentFetch_;  // ended inside one of its own callbacks
    Contents written_;   // what this program has put on the clipboard since its last clearContents
    Contents lastKept_;  // the latest copy that may be offered again
    bool offerDue_ = false;
    using Writers = std::list<std::pair<std::uint64_t, std::unique_ptr<linux_desktop::PipeWriter>>>;
    Writers writers_;
    Writers spentWriters_;
    std::uint64_t lastWriterId_ = 0;
};

}  // namespace quillbin::gnome

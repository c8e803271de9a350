#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/pasteboard.h"
#include "platform/gnome/shell_extension.h"

namespace quillbin::wayland {
class PipeReader;
class PipeWriter;
}  // namespace quillbin::wayland

namespace quillbin::gnome {

// The clipboard under GNOME Shell, through Quillbin's shell extension.
//
// The getters answer from a snapshot: when another program copies, the
// formats this program keeps are read through pipes on the main loop, and
// only once all have arrived does the change count move on. This program's
// own writes are counted at once and offered on the next turn of the loop as
// one copy; GNOME 43 takes one MIME type per copy, so the form a paste most
// often needs wins (text, else the picture, else the file list: see
// offeredForm). When a program's copy ends, GNOME itself puts its text back:
// that copy is not a new one, and when the copy it repeats was marked secret
// (or not to be kept) it is cleared at once. When the copy ends and GNOME
// puts nothing back (a picture, files), the latest kept copy is offered again.
class GnomePasteboard final : public Pasteboard {
public:
    explicit GnomePasteboard(ShellExtension& extension);
    ~GnomePasteboard() override;

    std::int64_t changeCount() override { return changeCount_; }
    Cancellable notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() override;
    std::vector<std::string> filePaths() override;
    bool hasFileURLs() override;
    std::optional<std::string> string() override;
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;

    // Offers the clipboard's content as the primary selection too, for the
    // programs (terminals) that paste that one on Shift+Insert.
    void mirrorToPrimary();

    using Formats = std::map<std::string, std::shared_ptr<const Bytes>>;
    // The one form of `formats` a GNOME 43 copy carries: its MIME type.
    static std::optional<std::string> offeredForm(const Formats& formats);

private:
    struct Snapshot {
        std::vector<std::string> mimeTypes;
        Formats data;
        bool keepable = false;  // may be offered again after its program has gone
    };
    struct Fetch;

    void selectionChanged(const ShellExtension::Selection& selection);
    void startFetch(const ShellExtension::Selection& selection);
    void readFormats(const ShellExtension::Selection& selection, std::vector<std::string> formats,
                     std::vector<std::string> afterwards);
    void fetchDone();
    void scheduleOffer();
    // With `replacing`, only while that copy is still the clipboard's.
    void offer(const Formats& formats, const QString& which, std::optional<std::uint64_t> replacing = std::nullopt);

    ShellExtension& extension_;
    QObject context_;
    std::int64_t changeCount_ = 0;
    ObserverList changeObservers_;
    Snapshot snapshot_;
    std::unique_ptr<Fetch> fetch_;
    std::unique_ptr<Fetch> spentFetch_;
    Formats written_;
    Formats lastKept_;  // the latest copy that may be offered again
    bool offerDue_ = false;
    std::map<std::uint64_t, std::unique_ptr<wayland::PipeWriter>> writers_;
    std::uint64_t lastWriterId_ = 0;
};

}  // namespace quillbin::gnome

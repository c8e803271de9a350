#include "platform/gnome/gnome_pasteboard.h"

#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/linux/clipboard/formats.h"
#include "platform/linux/clipboard/gnome_put_back.h"
#include "platform/linux/copy_reader.h"
#include "platform/linux/pipe_io.h"

namespace quillbin::gnome {

namespace {

using namespace std::chrono_literals;
namespace clipboard = linux_desktop::clipboard;

constexpr auto kWriteDeadline = 10s;

}  // namespace

// The reading of one copy's forms.
struct GnomePasteboard::Fetch {
    ShellExtension::Selection selection;
    bool textOffered = false;
    std::unique_ptr<linux_desktop::CopyReader> reader;
};

GnomePasteboard::GnomePasteboard(ShellExtension& extension, Logger& logger) : extension_(extension), logger_(logger) {
    extension_.onSelectionChanged = [this](const ShellExtension::Selection& selection) {
        selectionChanged(selection);
    };
    // What is on the clipboard at start is read like any copy.
    if (extension_.clipboard().origin == QLatin1String("app")) startFetch(extension_.clipboard());
}

GnomePasteboard::~GnomePasteboard() { extension_.onSelectionChanged = nullptr; }

Cancellable GnomePasteboard::notifyChanges(std::function<void()> handler) {
    return changeObservers_.add(std::move(handler));
}

void GnomePasteboard::selectionChanged(const ShellExtension::Selection& selection) {
    if (selection.which != QLatin1String("clipboard")) return;
    if (selection.origin == QLatin1String("app")) {
        startFetch(selection);
        return;
    }
    if (selection.origin == QLatin1String("own")) return;  // counted when written
    if (fetch_) {
        // Gone before its reading ended. GNOME puts back an ordinary copy's
        // text, and nothing of it was read to be offered again; a marked one
        // is taken at its worst, as a secret, whose text GNOME puts back too.
        const bool marked = fetch_->reader->marked();
        fetch_.reset();
        if (!marked) return;
        keepable_ = false;
    }
    // The copy's program has gone. GNOME puts back the text of the copy itself
    // ("shell"); that is no new copy. In place of a copy not to be kept goes
    // the latest kept one (or an empty text): emptying the clipboard would
    // only make GNOME put the text back again. A copy whose forms GNOME does
    // not put back is offered again from here.
    if (!keepable_) {
        if (selection.origin == QLatin1String("shell")) {
            offer(clipboard::inPlaceOfPutBack(&lastKept_), selection.which, selection.serial);
        }
        return;
    }
    if (!gnomeRestoresText_) offer(snapshot_, selection.which, selection.serial);
}

void GnomePasteboard::startFetch(const ShellExtension::Selection& selection) {
    clipboard::OfferedTypes offered;
    bool textOffered = false;
    for (const auto& type : selection.mimeTypes) {
        const std::string name = type.toStdString();
        offered.add(name);
        textOffered = textOffered || clipboard::coreTypeFor(name) == pasteboard_type::string;
    }
    auto fetch = std::make_unique<Fetch>();
    fetch->selection = selection;
    fetch->textOffered = textOffered;
    Fetch* started = fetch.get();
    fetch->reader = std::make_unique<linux_desktop::CopyReader>(
        offered, logger_,
        [this, which = selection.which, serial = selection.serial](const std::string& name, int fd) {
            extension_.read(which, serial, QString::fromStdString(name), fd, nullptr);
        },
        [this, started](Contents contents) { fetchDone(started, std::move(contents)); });
    fetch_ = std::move(fetch);
    started->reader->start();
}

void GnomePasteboard::fetchDone(Fetch* fetch, Contents contents) {
    if (fetch != fetch_.get()) return;
    // Called from inside the reader's callback: the fetch is destroyed later, not here.
    spentFetch_ = std::move(fetch_);
    snapshot_ = std::move(contents);
    keepable_ = !snapshot_.concealed && snapshot_.hasContent();
    gnomeRestoresText_ = fetch->textOffered;
    if (keepable_) lastKept_ = snapshot_;
    ++changeCount_;
    changeObservers_.notify();
}

std::optional<Bytes> GnomePasteboard::data(std::string_view type) {
    const auto found = snapshot_.data.find(type);
    if (found == snapshot_.data.end()) return std::nullopt;
    return found->second;
}

void GnomePasteboard::clearContents() {
    written_ = {};
    scheduleOffer();
}

void GnomePasteboard::setData(Bytes bytes, std::string_view type) {
    written_.data[std::string(type)] = std::move(bytes);
    written_.addType(type);
    scheduleOffer();
}

void GnomePasteboard::setString(std::string text) {
    written_.text = std::move(text);
    written_.addType(pasteboard_type::string);
    scheduleOffer();
}

void GnomePasteboard::writeFilePaths(std::vector<std::string> paths) {
    written_.filePaths = std::move(paths);
    written_.addType(pasteboard_type::fileURL);
    scheduleOffer();
}

// Every write of this program is a change at once; the writes of one turn of
// the loop (clearContents, then each form) become one copy.
void GnomePasteboard::scheduleOffer() {
    fetch_.reset();
    snapshot_ = written_;
    keepable_ = written_.hasContent();
    // GNOME 43 puts back only a text, and only of another program's copy.
    gnomeRestoresText_ = false;
    if (keepable_) lastKept_ = written_;
    ++changeCount_;
    if (offerDue_) return;
    offerDue_ = true;
    QTimer::singleShot(0, &context_, [this] { offerWrittenNow(); });
}

void GnomePasteboard::offerWrittenNow() {
    if (!std::exchange(offerDue_, false)) return;
    offer(written_, QStringLiteral("clipboard"));
}

std::optional<clipboard::OfferedTarget> GnomePasteboard::offeredForm(const Contents& contents) {
    const auto offer = clipboard::offerFor(contents);
    for (const std::string_view name : {clipboard::names::plainUtf8, clipboard::names::png, clipboard::names::uriList,
                                        clipboard::names::tiff, clipboard::names::html, clipboard::names::rtf}) {
        const auto found = std::ranges::find(offer, name, &clipboard::OfferedTarget::target);
        if (found != offer.end()) return *found;
    }
    return std::nullopt;
}

void GnomePasteboard::offer(const Contents& contents, const QString& which, std::optional<std::uint64_t> replacing) {
    const auto form = offeredForm(contents);
    if (!form) return;
    // The extension reads the read end as it comes (blocking, as the shell's
    // streams expect); this side writes the form into the other.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    if (replacing) {
        extension_.replace(which, *replacing, QString::fromStdString(form->target), fds[0]);
    } else {
        extension_.offer(which, QString::fromStdString(form->target), fds[0], nullptr);
    }
    const std::uint64_t id = ++lastWriterId_;
    writers_.emplace_back(id, std::make_unique<linux_desktop::PipeWriter>(fds[1], form->bytes, kWriteDeadline,
                                                                    [this, id] { retireWriter(id); }));
}

void GnomePasteboard::retireWriter(std::uint64_t id) {
    // Runs inside the writer's own callback: it is destroyed on a later turn.
    const auto found = std::ranges::find_if(writers_, [id](const auto& writer) { return writer.first == id; });
    if (found == writers_.end()) return;
    spentWriters_.splice(spentWriters_.end(), writers_, found);
    QTimer::singleShot(0, &context_, [this] { spentWriters_.clear(); });
}

void GnomePasteboard::mirrorToPrimary() {
    if (!snapshot_.concealed && snapshot_.hasContent()) offer(snapshot_, QStringLiteral("primary"));
}

}  // namespace quillbin::gnome

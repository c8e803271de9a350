#include "platform/gnome/gnome_pasteboard.h"

#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/wayland/pipe_io.h"
#include "platform/linux/clipboard/uri_list.h"
#include "store/clipboard_store.h"

namespace quillbin::gnome {

namespace {

using namespace std::chrono_literals;

// The MIME names of the core's types, preferred first. GTK and mutter offer
// text under the first; programs through XWayland under the X11 names.
constexpr std::array kTextFormats{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};
constexpr std::array kRtfFormats{"text/rtf", "application/rtf"};
constexpr std::array kOtherReadFormats{"text/html", "image/png", "image/tiff", "text/uri-list",
                                       "x-kde-passwordManagerHint"};
constexpr auto kUriList = "text/uri-list";
constexpr auto kPasswordHint = "x-kde-passwordManagerHint";
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

// Per format: more than this, or slower than this, and the format is left out.
constexpr std::size_t kReadLimit = std::size_t(256) << 20;
constexpr auto kReadDeadline = 2s;
constexpr auto kWriteDeadline = 10s;

template <std::size_t N>
bool isOneOf(std::string_view format, const std::array<const char*, N>& names) {
    return std::ranges::any_of(names, [&](const char* name) { return format == name; });
}

std::vector<std::string> mimeTypesFor(std::string_view type) {
    if (type == pasteboard_type::string) return {kTextFormats.begin(), kTextFormats.end()};
    if (type == pasteboard_type::rtf) return {kRtfFormats.begin(), kRtfFormats.end()};
    if (type == pasteboard_type::html) return {"text/html"};
    if (type == pasteboard_type::png) return {"image/png"};
    if (type == pasteboard_type::tiff) return {"image/tiff"};
    return {std::string(type)};
}

// One text, one RTF and each other kept format; none when a marker type says
// the copy is not to be kept (its content is then never read).
std::vector<std::string> formatsToRead(const QStringList& offered) {
    const auto& ignored = ClipboardStore::ignoredTypes();
    for (const auto& type : offered) {
        if (std::ranges::find(ignored, type.toStdString()) != ignored.end()) return {};
    }
    std::vector<std::string> wanted;
    auto firstOffered = [&](const auto& names) {
        const auto found = std::ranges::find_if(names, [&](const char* name) { return offered.contains(name); });
        if (found != names.end()) wanted.emplace_back(*found);
    };
    firstOffered(kTextFormats);
    firstOffered(kRtfFormats);
    for (const char* name : kOtherReadFormats) {
        if (offered.contains(name)) wanted.emplace_back(name);
    }
    return wanted;
}

bool isSecret(const GnomePasteboard::Formats& data) {
    const auto hint = data.find(kPasswordHint);
    if (hint == data.end()) return false;
    const Bytes& bytes = *hint->second;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).trimmed() == "secret";
}

}  // namespace

struct GnomePasteboard::Fetch {
    std::uint64_t serial = 0;
    Snapshot snapshot;
    int pending = 0;
    std::vector<std::string> afterwards;  // read once the mark says the copy is no secret
    std::vector<std::unique_ptr<wayland::PipeReader>> readers;
};

GnomePasteboard::GnomePasteboard(ShellExtension& extension) : extension_(extension) {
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
    fetch_.reset();
    // The copy's program has gone. GNOME puts back the text of the copy itself
    // ("shell"); that is no new copy. In place of a copy not to be kept goes
    // the latest kept one (or nothing): emptying the clipboard would only make
    // GNOME put the text back again. A copy whose forms GNOME does not put
    // back is offered again from here.
    if (!snapshot_.keepable) {
        if (selection.origin == QLatin1String("shell")) {
            static const Formats nothing{{"text/plain;charset=utf-8", std::make_shared<const Bytes>()}};
            offer(lastKept_.empty() ? nothing : lastKept_, selection.which, selection.serial);
        }
        return;
    }
    const bool gnomeKeepsIt = std::ranges::any_of(snapshot_.mimeTypes, [](const std::string& format) {
        return isOneOf(format, kTextFormats);
    });
    if (!gnomeKeepsIt) offer(snapshot_.data, QStringLiteral("clipboard"), selection.serial);
}

void GnomePasteboard::startFetch(const ShellExtension::Selection& selection) {
    fetch_ = std::make_unique<Fetch>();
    fetch_->serial = selection.serial;
    for (const auto& type : selection.mimeTypes) fetch_->snapshot.mimeTypes.push_back(type.toStdString());
    auto wanted = formatsToRead(selection.mimeTypes);
    fetch_->snapshot.keepable = !wanted.empty();
    // A password manager's mark is read alone first: a secret's content is
    // never read at all.
    const auto mark = std::ranges::find(wanted, kPasswordHint);
    if (mark == wanted.end()) {
        readFormats(selection, std::move(wanted), {});
        return;
    }
    wanted.erase(mark);
    readFormats(selection, {kPasswordHint}, std::move(wanted));
}

// Reads `formats`, then (unless the mark read says secret) `afterwards`.
void GnomePasteboard::readFormats(const ShellExtension::Selection& selection, std::vector<std::string> formats,
                                  std::vector<std::string> afterwards) {
    Fetch* fetch = fetch_.get();
    fetch->afterwards = std::move(afterwards);
    for (const auto& type : formats) {
        const auto pipe = wayland::makePipe();
        if (!pipe) continue;
        ++fetch->pending;
        fetch->readers.push_back(std::make_unique<wayland::PipeReader>(
            pipe->read, kReadLimit, kReadDeadline, [this, fetch, selection, type](std::optional<Bytes> bytes) {
                if (bytes) fetch->snapshot.data[type] = std::make_shared<const Bytes>(std::move(*bytes));
                if (--fetch->pending != 0 || fetch != fetch_.get()) return;
                if (fetch->afterwards.empty() || isSecret(fetch->snapshot.data)) {
                    fetchDone();
                    return;
                }
                // Started on the next turn: this runs inside one of the fetch's readers.
                QTimer::singleShot(0, &context_, [this, fetch, selection] {
                    if (fetch == fetch_.get()) readFormats(selection, std::exchange(fetch->afterwards, {}), {});
                });
            }));
        extension_.read(selection.which, selection.serial, QString::fromStdString(type), pipe->write, nullptr);
    }
    if (fetch->pending == 0) fetchDone();
}

void GnomePasteboard::fetchDone() {
    // Called from inside a reader's callback: the fetch is destroyed later, not here.
    spentFetch_ = std::move(fetch_);
    snapshot_ = std::move(spentFetch_->snapshot);
    if (isSecret(snapshot_.data)) snapshot_.keepable = false;
    if (snapshot_.keepable) lastKept_ = snapshot_.data;
    ++changeCount_;
    changeObservers_.notify();
}

std::vector<std::string> GnomePasteboard::types() {
    std::vector<std::string> result;
    auto add = [&](std::string_view type) {
        if (std::ranges::find(result, type) == result.end()) result.emplace_back(type);
    };
    for (const auto& format : snapshot_.mimeTypes) {
        if (isOneOf(format, kTextFormats)) {
            add(pasteboard_type::string);
        } else if (isOneOf(format, kRtfFormats)) {
            add(pasteboard_type::rtf);
        } else if (format == "text/html") {
            add(pasteboard_type::html);
        } else if (format == "image/png") {
            add(pasteboard_type::png);
        } else if (format == "image/tiff") {
            add(pasteboard_type::tiff);
        } else if (format == kUriList) {
            add(pasteboard_type::fileURL);
        } else {
            add(format);
            // Password managers mark secrets with this hint instead of a marker type.
            if (format == kPasswordHint && isSecret(snapshot_.data)) add(kConcealedType);
        }
    }
    return result;
}

std::vector<std::string> GnomePasteboard::filePaths() {
    const auto found = snapshot_.data.find(kUriList);
    if (found == snapshot_.data.end()) return {};
    const Bytes& list = *found->second;
    return linux_desktop::clipboard::filePathsFromUriList(std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
}

bool GnomePasteboard::hasFileURLs() { return !filePaths().empty(); }

std::optional<std::string> GnomePasteboard::string() {
    for (const char* format : kTextFormats) {
        const auto found = snapshot_.data.find(format);
        if (found == snapshot_.data.end()) continue;
        const Bytes& bytes = *found->second;
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        const bool latin1 = std::string_view(format) == "STRING";
        const QString text = latin1 ? QString::fromLatin1(chars, qsizetype(bytes.size()))
                                    : QString::fromUtf8(chars, qsizetype(bytes.size()));
        return text.toStdString();
    }
    return std::nullopt;
}

std::optional<Bytes> GnomePasteboard::data(std::string_view type) {
    for (const auto& format : mimeTypesFor(type)) {
        const auto found = snapshot_.data.find(format);
        if (found != snapshot_.data.end() && !found->second->empty()) return *found->second;
    }
    return std::nullopt;
}

void GnomePasteboard::clearContents() {
    written_.clear();
    scheduleOffer();
}

void GnomePasteboard::setData(Bytes bytes, std::string_view type) {
    auto shared = std::make_shared<const Bytes>(std::move(bytes));
    for (const auto& format : mimeTypesFor(type)) written_[format] = shared;
    scheduleOffer();
}

void GnomePasteboard::setString(std::string text) {
    written_["text/plain;charset=utf-8"] = std::make_shared<const Bytes>(text.begin(), text.end());
    scheduleOffer();
}

void GnomePasteboard::writeFilePaths(std::vector<std::string> paths) {
    const std::string uriList = linux_desktop::clipboard::uriListFromFilePaths(paths);
    written_[kUriList] = std::make_shared<const Bytes>(uriList.begin(), uriList.end());
    scheduleOffer();
}

// Every write of this program is a change at once; the writes of one turn of
// the loop (clearContents, then each form) become one copy.
void GnomePasteboard::scheduleOffer() {
    fetch_.reset();
    snapshot_ = Snapshot{};
    for (const auto& [format, bytes] : written_) snapshot_.mimeTypes.push_back(format);
    snapshot_.data = written_;
    snapshot_.keepable = !written_.empty();
    if (snapshot_.keepable) lastKept_ = written_;
    ++changeCount_;
    if (offerDue_) return;
    offerDue_ = true;
    QTimer::singleShot(0, &context_, [this] {
        offerDue_ = false;
        offer(written_, QStringLiteral("clipboard"));
    });
}

std::optional<std::string> GnomePasteboard::offeredForm(const Formats& formats) {
    // Text first: it is what editors, terminals and fields paste, and the
    // store's text entries carry their rich forms beside it. Then the picture,
    // then the file list (GTK file managers read text/uri-list too).
    for (const char* format : {"text/plain;charset=utf-8", "image/png", "text/uri-list", "image/tiff",
                               "text/html", "text/rtf", "application/rtf"}) {
        if (formats.contains(format)) return format;
    }
    return std::nullopt;
}

void GnomePasteboard::offer(const Formats& formats, const QString& which, std::optional<std::uint64_t> replacing) {
    const auto form = offeredForm(formats);
    if (!form) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const auto bytes = formats.at(*form);
    if (replacing) {
        extension_.replace(which, *replacing, QString::fromStdString(*form), fds[0]);
    } else {
        extension_.offer(which, QString::fromStdString(*form), fds[0], nullptr);
    }
    const auto id = ++lastWriterId_;
    writers_[id] = std::make_unique<wayland::PipeWriter>(fds[1], bytes, kWriteDeadline, [this, id] {
        // Dropped later: this runs inside the writer.
        QTimer::singleShot(0, &context_, [this, id] { writers_.erase(id); });
    });
}

void GnomePasteboard::mirrorToPrimary() {
    if (!snapshot_.data.empty()) offer(snapshot_.data, QStringLiteral("primary"));
}

}  // namespace quillbin::gnome

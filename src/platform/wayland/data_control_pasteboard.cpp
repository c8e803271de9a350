#include "platform/wayland/data_control_pasteboard.h"

#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <unistd.h>

#include <wayland-client.h>

#include "platform/wayland/wayland_connection.h"
#include "platform/linux/clipboard/uri_list.h"

namespace quillbin::wayland {

namespace {

using namespace std::chrono_literals;

// Preferred first: the UTF-8 names, then the legacy X11 ones Latin-1 may hide behind.
constexpr std::array kTextFormats{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "TEXT"};
constexpr std::array kRtfFormats{"text/rtf", "application/rtf"};
constexpr std::array kOtherReadFormats{"text/html", "image/png", "image/tiff", "text/uri-list",
                                       "x-kde-passwordManagerHint"};
constexpr std::array kBookkeepingTargets{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};
constexpr auto kUriList = "text/uri-list";
constexpr auto kGnomeCopiedFiles = "x-special/gnome-copied-files";
constexpr auto kPasswordHint = "x-kde-passwordManagerHint";
constexpr std::string_view kConcealedType = "org.nspasteboard.ConcealedType";

// Per format: more than this, or slower than this, and the format is left out.
constexpr std::size_t kReadLimit = std::size_t(256) << 20;
constexpr auto kReadDeadline = 2s;
constexpr auto kWriteDeadline = 10s;
constexpr std::size_t kMaxOfferedTypes = 512;

template <std::size_t N>
bool isOneOf(std::string_view format, const std::array<const char*, N>& names) {
    return std::ranges::any_of(names, [&](const char* name) { return format == name; });
}

// The MIME types a core type identifier is offered under.
std::vector<std::string> mimeTypesFor(std::string_view type) {
    if (type == pasteboard_type::string) return {kTextFormats.begin(), kTextFormats.end()};
    if (type == pasteboard_type::rtf) return {kRtfFormats.begin(), kRtfFormats.end()};
    if (type == pasteboard_type::html) return {"text/html"};
    if (type == pasteboard_type::png) return {"image/png"};
    if (type == pasteboard_type::tiff) return {"image/tiff"};
    return {std::string(type)};
}

// The formats worth reading of an offer: one text, one RTF and each other kept
// format. None when a marker says the content is not to be kept.
std::vector<std::string> formatsToRead(const std::vector<std::string>& offered) {
    const auto ignored = pasteboard_type::concealedMarkers();
    for (const auto& type : offered) {
        if (std::ranges::find(ignored, type) != ignored.end()) return {};
    }
    std::vector<std::string> wanted;
    auto firstOffered = [&](const auto& names) {
        const auto found = std::ranges::find_if(
            names, [&](const char* name) { return std::ranges::find(offered, name) != offered.end(); });
        if (found != names.end()) wanted.emplace_back(*found);
    };
    firstOffered(kTextFormats);
    firstOffered(kRtfFormats);
    for (const char* name : kOtherReadFormats) {
        if (std::ranges::find(offered, name) != offered.end()) wanted.emplace_back(name);
    }
    return wanted;
}

bool isSecret(const Bytes& hint) {
    return QByteArray(reinterpret_cast<const char*>(hint.data()), qsizetype(hint.size())).trimmed() == "secret";
}

}  // namespace

// The reads of one offer's formats, running side by side.
struct DataControlPasteboard::Fetch {
    const DataControlProtocol* protocol = nullptr;
    DataControlOffer* offer = nullptr;
    Snapshot snapshot;
    bool report = true;
    int pending = 0;
    std::vector<std::unique_ptr<PipeReader>> readers;

    ~Fetch() {
        readers.clear();
        if (offer) protocol->destroyOffer(offer);
    }
};

DataControlPasteboard::DataControlPasteboard(WaylandConnection& connection)
    : connection_(connection), ownPrefix_("application/x-quillbin-source-" + std::to_string(::getpid()) + "-") {
    if (!connection_.dataControl() || !connection_.seat()) return;
    protocol_ = connection_.dataControlProtocol();
    static const DataControlDeviceListener listener = {
        &DataControlPasteboard::onDataOffer, &DataControlPasteboard::onSelection,
        &DataControlPasteboard::onFinished, &DataControlPasteboard::onPrimarySelection};
    device_ = protocol_->getDataDevice(connection_.dataControl(), connection_.seat());
    protocol_->listenDevice(device_, &listener, this);
    // The current selection comes at once: what was there before this program
    // started is its starting point, not a change.
    wl_display_roundtrip(connection_.display());
    initialSelectionSeen_ = true;
}

DataControlPasteboard::~DataControlPasteboard() {
    fetch_.reset();
    spentFetch_.reset();
    clipboardSource_.reset();
    primarySource_.reset();
    writers_.clear();
    spentWriters_.clear();
    for (auto& [offer, types] : offers_) protocol_->destroyOffer(offer);
    if (device_) protocol_->destroyDevice(device_);
    connection_.flush();
}

Cancellable DataControlPasteboard::notifyChanges(std::function<void()> handler) {
    return changeObservers_.add(std::move(handler));
}

void DataControlPasteboard::onDataOffer(void* data, DataControlDevice*, DataControlOffer* offer) {
    auto* self = static_cast<DataControlPasteboard*>(data);
    static const DataControlOfferListener listener = {&DataControlPasteboard::onOffer};
    self->offers_[offer];
    self->protocol_->listenOffer(offer, &listener, self);
}

void DataControlPasteboard::onOffer(void* data, DataControlOffer* offer, const char* mimeType) {
    auto* self = static_cast<DataControlPasteboard*>(data);
    auto found = self->offers_.find(offer);
    // A program offering endless types costs no more than this many.
    if (found != self->offers_.end() && mimeType && *mimeType && found->second.size() < kMaxOfferedTypes) {
        found->second.emplace_back(mimeType);
    }
}

void DataControlPasteboard::onSelection(void* data, DataControlDevice*, DataControlOffer* offer) {
    static_cast<DataControlPasteboard*>(data)->selectionChanged(offer);
}

void DataControlPasteboard::onPrimarySelection(void* data, DataControlDevice*,
                                               DataControlOffer* offer) {
    // Only the clipboard is recorded.
    if (offer) static_cast<DataControlPasteboard*>(data)->dropOffer(offer);
}

void DataControlPasteboard::onFinished(void* data, DataControlDevice*) {
    auto* self = static_cast<DataControlPasteboard*>(data);
    self->fetch_.reset();
    self->clipboardSource_.reset();
    self->primarySource_.reset();
    self->protocol_->destroyDevice(self->device_);
    self->device_ = nullptr;
}

void DataControlPasteboard::dropOffer(DataControlOffer* offer) {
    offers_.erase(offer);
    protocol_->destroyOffer(offer);
}

void DataControlPasteboard::selectionChanged(DataControlOffer* offer) {
    selectionEmpty_ = offer == nullptr;
    if (!offer) {
        // Cleared while this program's own selection is on its way: that one follows.
        if (awaitingOwn_) return;
        // The owner has gone and the clipboard is empty: keep serving what it had,
        // unless a round trip shows that another program has copied meanwhile.
        fetch_.reset();
        static const wl_callback_listener listener = {&DataControlPasteboard::onEmptyConfirmed};
        wl_callback_add_listener(wl_display_sync(connection_.display()), &listener, this);
        connection_.flush();
        return;
    }
    auto types = std::move(offers_[offer]);
    offers_.erase(offer);
    const auto own = std::ranges::find_if(types, [&](const std::string& type) { return type.starts_with(ownPrefix_); });
    if (own != types.end()) {
        protocol_->destroyOffer(offer);
        // An earlier write of this program, announced after a later one was made.
        if (*own != ownMarker_) return;
        awaitingOwn_ = false;
        // Another program copied just before this program's selection landed on
        // top of it: give that copy back as soon as it has been read.
        if (std::exchange(clobbered_, false)) {
            reclaim_ = true;
            if (!fetch_) reclaimLatest();
        }
        return;
    }
    if (awaitingOwn_) clobbered_ = true;
    startFetch(offer, std::move(types), initialSelectionSeen_);
}

void DataControlPasteboard::onEmptyConfirmed(void* data, wl_callback* callback, std::uint32_t) {
    wl_callback_destroy(callback);
    auto* self = static_cast<DataControlPasteboard*>(data);
    if (self->selectionEmpty_ && !self->awaitingOwn_) self->reclaimLatest();
}

void DataControlPasteboard::reclaimLatest() {
    reclaim_ = false;
    if (snapshot_.keepable && !snapshot_.data.empty()) serve(snapshot_.data, SelectionSource::Which::clipboard);
}

void DataControlPasteboard::startFetch(DataControlOffer* offer, std::vector<std::string> mimeTypes,
                                       bool report) {
    fetch_ = std::make_unique<Fetch>();
    fetch_->protocol = protocol_;
    fetch_->offer = offer;
    fetch_->report = report;
    const auto wanted = formatsToRead(mimeTypes);
    fetch_->snapshot.keepable = !wanted.empty();
    fetch_->snapshot.mimeTypes = std::move(mimeTypes);
    for (const auto& type : wanted) {
        const auto pipe = makePipe();
        if (!pipe) continue;
        protocol_->receive(offer, type.c_str(), pipe->write);
        ::close(pipe->write);
        ++fetch_->pending;
        Fetch* fetch = fetch_.get();
        fetch_->readers.push_back(std::make_unique<PipeReader>(
            pipe->read, kReadLimit, kReadDeadline, [this, fetch, type](std::optional<Bytes> bytes) {
                if (bytes) fetch->snapshot.data[type] = std::make_shared<const Bytes>(std::move(*bytes));
                if (--fetch->pending == 0) fetchDone();
            }));
    }
    connection_.flush();
    if (fetch_->pending == 0) fetchDone();
}

void DataControlPasteboard::fetchDone() {
    // Called from inside a reader's callback: the fetch is destroyed later, not here.
    spentFetch_ = std::move(fetch_);
    snapshot_ = std::move(spentFetch_->snapshot);
    if (reclaim_) reclaimLatest();
    if (!spentFetch_->report) return;
    ++changeCount_;
    changeObservers_.notify();
}

std::vector<std::string> DataControlPasteboard::types() {
    std::vector<std::string> result;
    auto add = [&](std::string type) {
        if (std::ranges::find(result, type) == result.end()) result.push_back(std::move(type));
    };
    for (const auto& format : snapshot_.mimeTypes) {
        if (isOneOf(format, kTextFormats)) {
            add(std::string(pasteboard_type::string));
        } else if (isOneOf(format, kRtfFormats)) {
            add(std::string(pasteboard_type::rtf));
        } else if (format == "text/html") {
            add(std::string(pasteboard_type::html));
        } else if (format == "image/png") {
            add(std::string(pasteboard_type::png));
        } else if (format == "image/tiff") {
            add(std::string(pasteboard_type::tiff));
        } else if (format == kUriList) {
            add(std::string(pasteboard_type::fileURL));
        } else if (!isOneOf(format, kBookkeepingTargets)) {
            add(format);
            // Password managers mark secrets with this hint instead of a marker type.
            const auto hint = snapshot_.data.find(kPasswordHint);
            if (format == kPasswordHint && hint != snapshot_.data.end() && isSecret(*hint->second)) {
                add(std::string(kConcealedType));
            }
        }
    }
    return result;
}

std::vector<std::string> DataControlPasteboard::filePaths() {
    const auto found = snapshot_.data.find(kUriList);
    if (found == snapshot_.data.end()) return {};
    const Bytes& list = *found->second;
    return linux_desktop::clipboard::filePathsFromUriList(std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
}

bool DataControlPasteboard::hasFileURLs() { return !filePaths().empty(); }

std::optional<std::string> DataControlPasteboard::string() {
    for (const char* format : kTextFormats) {
        const auto found = snapshot_.data.find(format);
        if (found == snapshot_.data.end()) continue;
        const Bytes& bytes = *found->second;
        const auto* chars = reinterpret_cast<const char*>(bytes.data());
        // Invalid UTF-8 comes out with replacement characters, as Qt reads it on X11.
        const bool latin1 = std::string_view(format) == "STRING";
        const QString text = latin1 ? QString::fromLatin1(chars, qsizetype(bytes.size()))
                                    : QString::fromUtf8(chars, qsizetype(bytes.size()));
        return text.toStdString();
    }
    return std::nullopt;
}

std::optional<Bytes> DataControlPasteboard::data(std::string_view type) {
    for (const auto& format : mimeTypesFor(type)) {
        const auto found = snapshot_.data.find(format);
        // An empty answer is what a failed transfer looks like.
        if (found != snapshot_.data.end() && !found->second->empty()) return *found->second;
    }
    return std::nullopt;
}

void DataControlPasteboard::clearContents() {
    written_.clear();
    publish();
}

void DataControlPasteboard::setData(Bytes bytes, std::string_view type) {
    auto shared = std::make_shared<const Bytes>(std::move(bytes));
    for (const auto& format : mimeTypesFor(type)) written_[format] = shared;
    publish();
}

void DataControlPasteboard::setString(std::string text) {
    auto shared = std::make_shared<const Bytes>(text.begin(), text.end());
    for (const char* format : kTextFormats) {
        // STRING is Latin-1: offered only when the text fits in it.
        if (std::string_view(format) == "STRING") continue;
        written_[format] = shared;
    }
    publish();
}

void DataControlPasteboard::writeFilePaths(std::vector<std::string> paths) {
    const std::string uriList = linux_desktop::clipboard::uriListFromFilePaths(paths);
    // GNOME-family file managers paste files from their own target only:
    // "copy" and then one URI per line, without a final line break.
    std::string gnome = "copy\n";
    for (char c : uriList) {
        if (c != '\r') gnome += c;
    }
    if (gnome.ends_with('\n')) gnome.pop_back();
    written_[kUriList] = std::make_shared<const Bytes>(uriList.begin(), uriList.end());
    written_[kGnomeCopiedFiles] = std::make_shared<const Bytes>(gnome.begin(), gnome.end());
    publish();
}

void DataControlPasteboard::publish() {
    fetch_.reset();
    clobbered_ = reclaim_ = false;
    snapshot_ = Snapshot{};
    for (const auto& [format, bytes] : written_) snapshot_.mimeTypes.push_back(format);
    snapshot_.data = written_;
    snapshot_.keepable = !written_.empty();
    ++changeCount_;
    primarySource_.reset();
    serve(written_, SelectionSource::Which::clipboard);
}

void DataControlPasteboard::mirrorToPrimary() {
    if (!device_ || !connection_.dataControlHasPrimary() || snapshot_.data.empty()) return;
    serve(snapshot_.data, SelectionSource::Which::primary);
}

void DataControlPasteboard::serve(const Formats& formats, SelectionSource::Which which) {
    if (!device_) return;
    auto& slot = which == SelectionSource::Which::primary ? primarySource_ : clipboardSource_;
    std::vector<std::string> types;
    for (const auto& [format, bytes] : formats) types.push_back(format);
    if (which == SelectionSource::Which::clipboard) {
        // The compositor announces every selection to every watcher, this program
        // included: a type of its own, unique to the source, tells its own apart.
        ownMarker_ = ownPrefix_ + std::to_string(++sourceCount_);
        types.push_back(ownMarker_);
        awaitingOwn_ = true;
    }
    auto source = std::make_unique<SelectionSource>(
        *protocol_, connection_.dataControl(), device_, which, types,
        [this, formats](const std::string& mimeType, int fd) { send(formats, mimeType, fd); },
        [&slot] {
            // Another program took the selection. Destroying the source inside
            // its own event is allowed; nothing of it is used afterwards.
            slot.reset();
        });
    slot = std::move(source);
    connection_.flush();
}

void DataControlPasteboard::send(const Formats& formats, const std::string& mimeType, int fd) {
    const auto found = formats.find(mimeType);
    if (found == formats.end()) {
        ::close(fd);
        return;
    }
    const std::uint64_t id = ++lastWriterId_;
    writers_.emplace_back(id, std::make_unique<PipeWriter>(fd, found->second, kWriteDeadline,
                                                           [this, id] { retireWriter(id); }));
}

void DataControlPasteboard::retireWriter(std::uint64_t id) {
    // Runs inside the writer's own callback: it is destroyed on a later turn.
    const auto found = std::ranges::find_if(writers_, [id](const auto& writer) { return writer.first == id; });
    if (found == writers_.end()) return;
    spentWriters_.splice(spentWriters_.end(), writers_, found);
    QTimer::singleShot(0, &context_, [this] { spentWriters_.clear(); });
}

}  // namespace quillbin::wayland

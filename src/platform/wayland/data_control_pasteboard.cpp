#include "platform/wayland/data_control_pasteboard.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <unistd.h>

#include <wayland-client.h>

#include "platform/log_messages.h"
#include "platform/linux/clipboard/formats.h"
#include "platform/linux/copy_reader.h"
#include "platform/wayland/wayland_connection.h"

namespace quillbin::wayland {

namespace {

using namespace std::chrono_literals;
namespace clipboard = linux_desktop::clipboard;

constexpr auto kWriteDeadline = 10s;

}  // namespace

// The reading of one offer's forms.
struct DataControlPasteboard::Fetch {
    const DataControlProtocol* protocol = nullptr;
    DataControlOffer* offer = nullptr;
    bool report = true;
    std::unique_ptr<linux_desktop::CopyReader> reader;

    ~Fetch() {
        reader.reset();
        if (offer) protocol->destroyOffer(offer);
    }
};

DataControlPasteboard::DataControlPasteboard(WaylandConnection& connection, Logger& logger)
    : connection_(connection),
      logger_(logger),
      ownPrefix_("application/x-quillbin-source-" + std::to_string(::getpid()) + "-") {
    attach();
}

DataControlPasteboard::~DataControlPasteboard() {
    detach();
    writers_.clear();
    spentWriters_.clear();
    connection_.flush();
}

void DataControlPasteboard::attach() {
    if (device_ || !connection_.dataControl() || !connection_.seat()) return;
    protocol_ = connection_.dataControlProtocol();
    static const DataControlDeviceListener listener = {
        &DataControlPasteboard::onDataOffer, &DataControlPasteboard::onSelection,
        &DataControlPasteboard::onDeviceFinished, &DataControlPasteboard::onPrimarySelection};
    device_ = protocol_->getDataDevice(connection_.dataControl(), connection_.seat());
    protocol_->listenDevice(device_, &listener, this);
    // The current selection comes at once. At start, what was there before this
    // program started is its starting point, not a change; on a connection made
    // anew it is what was copied while this program could not watch, and an
    // empty clipboard gets the newest copy again.
    connection_.roundtrip();
    initialSelectionSeen_ = true;
}

void DataControlPasteboard::detach() {
    fetch_.reset();
    spentFetch_.reset();
    clipboardSource_.reset();
    primarySource_.reset();
    for (auto& [offer, types] : offers_) protocol_->destroyOffer(offer);
    offers_.clear();
    if (device_) protocol_->destroyDevice(device_);
    device_ = nullptr;
    awaitingOwn_ = clobbered_ = reclaim_ = false;
    selectionEmpty_ = false;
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
    if (found == self->offers_.end() || !mimeType) return;
    const std::string_view type = mimeType;
    if (type.starts_with(self->ownPrefix_)) {
        found->second.own = type;
        return;
    }
    found->second.types.add(type);
}

void DataControlPasteboard::onSelection(void* data, DataControlDevice*, DataControlOffer* offer) {
    static_cast<DataControlPasteboard*>(data)->selectionChanged(offer);
}

void DataControlPasteboard::onPrimarySelection(void* data, DataControlDevice*, DataControlOffer* offer) {
    // Only the clipboard is recorded.
    if (offer) static_cast<DataControlPasteboard*>(data)->dropOffer(offer);
}

void DataControlPasteboard::onDeviceFinished(void* data, DataControlDevice*) {
    auto* self = static_cast<DataControlPasteboard*>(data);
    // The device is no longer valid: nothing more is asked of it, and whoever
    // owns the connection makes it anew (later, on the event loop).
    self->detach();
    if (self->finished_) self->finished_();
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
        // The owner has gone. A copy still being read is finished first: what
        // its owner wrote before it went is in the pipes.
        if (fetch_) return;
        // Serve the newest copy, unless a round trip shows that another program
        // has copied meanwhile. (At start an empty clipboard is no departure.)
        emptiedByDeparture_ = initialSelectionSeen_;
        static const wl_callback_listener listener = {&DataControlPasteboard::onEmptyConfirmed};
        wl_callback_add_listener(wl_display_sync(connection_.display()), &listener, this);
        connection_.flush();
        return;
    }
    Announced announced;
    if (auto found = offers_.find(offer); found != offers_.end()) {
        announced = std::move(found->second);
        offers_.erase(found);
    }
    if (!announced.own.empty()) {
        protocol_->destroyOffer(offer);
        // An earlier write of this program, announced after a later one was made.
        if (announced.own != ownMarker_) return;
        awaitingOwn_ = false;
        // Another program copied just before this program's selection landed on
        // top of it: give that copy back as soon as it has been read.
        if (std::exchange(clobbered_, false)) {
            reclaim_ = true;
            if (!fetch_) serveKept();
        }
        return;
    }
    if (awaitingOwn_) clobbered_ = true;
    startFetch(offer, std::move(announced.types), initialSelectionSeen_);
}

void DataControlPasteboard::onEmptyConfirmed(void* data, wl_callback* callback, std::uint32_t) {
    wl_callback_destroy(callback);
    auto* self = static_cast<DataControlPasteboard*>(data);
    if (self->selectionEmpty_ && !self->awaitingOwn_ && !self->fetch_) self->serveKept(self->emptiedByDeparture_);
}

void DataControlPasteboard::serveKept(bool ownerGone) {
    reclaim_ = false;
    if (kept_) {
        serve(kept_, SelectionSource::Which::clipboard);
    } else if (ownerGone) {
        logger_.log(LogLevel::Default, log_message::clipboardLeftEmpty);
    }
}

void DataControlPasteboard::startFetch(DataControlOffer* offer, clipboard::OfferedTypes types, bool report) {
    auto fetch = std::make_unique<Fetch>();
    fetch->protocol = protocol_;
    fetch->offer = offer;
    fetch->report = report;
    Fetch* started = fetch.get();
    fetch->reader = std::make_unique<linux_desktop::CopyReader>(
        types, logger_,
        [this, offer](const std::string& name, int fd) {
            protocol_->receive(offer, name.c_str(), fd);
            ::close(fd);
        },
        [this, started](Contents contents) { fetchDone(started, std::move(contents)); },
        // Each round's requests go out together.
        [this] { connection_.flush(); });
    fetch_ = std::move(fetch);
    started->reader->start();
}

void DataControlPasteboard::fetchDone(Fetch* fetch, Contents contents) {
    if (fetch != fetch_.get()) return;
    // Called from inside the reader's callback: the fetch is destroyed later, not here.
    spentFetch_ = std::move(fetch_);
    snapshot_ = std::move(contents);
    // The newest copy decides what outlives its owner: a secret or a marked
    // copy leaves nothing behind, and neither does one that could not be read.
    if (!snapshot_.concealed && snapshot_.hasContent()) {
        kept_ = std::make_shared<const Offer>(clipboard::offerFor(snapshot_));
    } else {
        kept_.reset();
    }
    if (reclaim_ || (selectionEmpty_ && !awaitingOwn_)) serveKept(selectionEmpty_);
    if (!fetch->report) return;
    ++changeCount_;
    changeObservers_.notify();
}

std::optional<Bytes> DataControlPasteboard::data(std::string_view type) {
    const auto found = snapshot_.data.find(type);
    if (found == snapshot_.data.end()) return std::nullopt;
    return found->second;
}

void DataControlPasteboard::finishReading() {
    if (!device_) return;
    // A copy made just before the quit may still wait in the socket.
    connection_.roundtrip();
    if (!fetch_) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (!fetch_) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(kFinishReadingLimit, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void DataControlPasteboard::clearContents() {
    written_ = {};
    publish();
}

void DataControlPasteboard::setData(Bytes bytes, std::string_view type) {
    written_.data[std::string(type)] = std::move(bytes);
    written_.addType(type);
    publish();
}

void DataControlPasteboard::setString(std::string text) {
    written_.text = std::move(text);
    written_.addType(pasteboard_type::string);
    publish();
}

void DataControlPasteboard::writeFilePaths(std::vector<std::string> paths) {
    written_.filePaths = std::move(paths);
    written_.addType(pasteboard_type::fileURL);
    publish();
}

void DataControlPasteboard::publish() {
    fetch_.reset();
    clobbered_ = reclaim_ = false;
    snapshot_ = written_;
    auto offer = std::make_shared<const Offer>(clipboard::offerFor(written_));
    if (written_.hasContent()) {
        kept_ = offer;
    } else {
        kept_.reset();
    }
    ++changeCount_;
    primarySource_.reset();
    serve(std::move(offer), SelectionSource::Which::clipboard);
}

void DataControlPasteboard::mirrorToPrimary() {
    if (!device_ || !connection_.dataControlHasPrimary() || snapshot_.concealed || !snapshot_.hasContent()) return;
    serve(std::make_shared<const Offer>(clipboard::offerFor(snapshot_)), SelectionSource::Which::primary);
}

void DataControlPasteboard::serve(std::shared_ptr<const Offer> offer, SelectionSource::Which which) {
    if (!device_) return;
    auto& slot = which == SelectionSource::Which::primary ? primarySource_ : clipboardSource_;
    std::vector<std::string> types;
    for (const auto& target : *offer) types.push_back(target.target);
    if (which == SelectionSource::Which::clipboard) {
        // The compositor announces every selection to every watcher, this program
        // included: a type of its own, unique to the source, tells its own apart.
        ownMarker_ = ownPrefix_ + std::to_string(++sourceCount_);
        types.push_back(ownMarker_);
        awaitingOwn_ = true;
    }
    auto source = std::make_unique<SelectionSource>(
        *protocol_, connection_.dataControl(), device_, which, types,
        [this, offer](const std::string& mimeType, int fd) { send(*offer, mimeType, fd); },
        [&slot] {
            // Another program took the selection. Destroying the source inside
            // its own event is allowed; nothing of it is used afterwards.
            slot.reset();
        });
    slot = std::move(source);
    connection_.flush();
}

void DataControlPasteboard::send(const Offer& offer, const std::string& mimeType, int fd) {
    const auto found = std::ranges::find(offer, mimeType, &clipboard::OfferedTarget::target);
    if (found == offer.end()) {
        ::close(fd);
        return;
    }
    const std::uint64_t id = ++lastWriterId_;
    writers_.emplace_back(id, std::make_unique<PipeWriter>(fd, found->bytes, kWriteDeadline,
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

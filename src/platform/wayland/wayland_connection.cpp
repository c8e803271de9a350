/*
 * Opens a Wayland connection, binds the globals it needs, and keeps it flushed and dispatched from
 * the Qt event loop. connect() lists the globals, then picks a data-control protocol, and only
 * then starts the reader, whose callback leads to dispatch(). Errors found while flushing,
 * dispatching or waiting go through lose(), which defers handleLoss() to the event loop; there the
 * user's callback runs before the objects are destroyed. reconnect() starts over on the same
 * object.
 */
#include "platform/wayland/wayland_connection.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <wayland-client.h>

#include "virtual-keyboard-unstable-v1-client.h"

namespace quillbin::wayland {

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string& failure) {
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection());
    if (!connection->connect(failure)) return nullptr;
    // Without a dispatcher on this thread nothing flushes by itself, and requests wait for an
    // explicit flush(). The raw pointer stays valid because the destructor removes this connection
    // first.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connection->aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                                     [raw = connection.get()] { raw->flush(); });
    }
    return connection;
}

bool WaylandConnection::connect(std::string& failure) {
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        failure = std::string("cannot connect to the compositor: ") + std::strerror(errno);
        return false;
    }
    static const wl_registry_listener listener = {&WaylandConnection::global, &WaylandConnection::globalRemove};
    // Set again here because a reconnect goes through the same listing, which bindDataControl()
    // ended the last time.
    listing_ = true;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // Two round trips: the globals, then the seat's first events.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        failure = "the compositor closed the connection while listing its globals";
        disconnect();
        return false;
    }
    bindDataControl();
    reader_ = std::make_unique<ConnectionReader>(display_, [this] { dispatch(); });
    return true;
}

bool WaylandConnection::reconnect(std::string& failure) {
    disconnect();
    // lose() ignores new reports while a loss is pending, so the old one is cleared before
    // connecting. It also turns a handleLoss() still queued for the old connection into a no-op.
    lossPending_.reset();
    return connect(failure);
}

WaylandConnection::~WaylandConnection() {
    QObject::disconnect(aboutToBlock_);
    disconnect();
}

void WaylandConnection::disconnect() {
    if (!display_) return;
    // The reader works on display_ from its own thread, so it goes first. The proxies follow while
    // the display still exists, as destroying them needs it.
    reader_.reset();
    if (virtualKeyboard_) zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboard_);
    if (dataControl_) dataControlProtocol_->destroyManager(dataControl_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
    display_ = nullptr;
    registry_ = nullptr;
    seat_ = nullptr;
    seatName_ = 0;
    dataControl_ = nullptr;
    dataControlProtocol_ = nullptr;
    dataControlVersion_ = 0;
    virtualKeyboard_ = nullptr;
    announced_.clear();
}

void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view offered = interface;
    // Only the first seat is bound; its name is kept so that globalRemove() can recognise it.
    // Version 1 is requested whatever the compositor offers.
    if (offered == wl_seat_interface.name && !self->seat_) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        self->seatName_ = name;
    } else if (offered == zwp_virtual_keyboard_manager_v1_interface.name && !self->virtualKeyboard_) {
        self->virtualKeyboard_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    // Which data-control protocol to bind is chosen once all globals are known.
    if (self->listing_) self->announced_.push_back({std::string(offered), name, version});
}

void WaylandConnection::bindDataControl() {
    const auto chosen = chooseDataControl(announced_);
    // From here on, global() still binds a late seat or virtual keyboard but records nothing more,
    // so a data-control global that appears later is not taken up until a reconnect.
    listing_ = false;
    announced_.clear();
    if (!chosen) return;
    dataControlProtocol_ = chosen->protocol;
    dataControlVersion_ = chosen->version;
    dataControl_ = static_cast<DataControlManager*>(
        wl_registry_bind(registry_, chosen->name, chosen->protocol->manager, chosen->version));
}

bool WaylandConnection::dataControlHasPrimary() const {
    // The protocol pointer is set whenever dataControl_ is, so the left side guards the access on
    // the right.
    return dataControl_ && dataControlVersion_ >= dataControlProtocol_->primaryVersion;
}

void WaylandConnection::globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    // Removal of other globals is ignored; the seat's counts as losing the whole connection.
    if (self->seat_ && name == self->seatName_) self->lose("the seat went away");
}

bool WaylandConnection::alive() const { return display_ && wl_display_get_error(display_) == 0; }

void WaylandConnection::flush() {
    if (!alive()) return;
    // EAGAIN means that the socket is full: the unsent requests stay buffered for a later flush,
    // so it is no loss.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) lose(failureText());
}

void WaylandConnection::ping() {
    if (!alive()) return;
    // The listener frees the callback when the answer comes and uses nothing of this object.
    static const wl_callback_listener listener = {
        [](void*, wl_callback* callback, std::uint32_t) { wl_callback_destroy(callback); }};
    wl_callback_add_listener(wl_display_sync(display_), &listener, nullptr);
    flush();
}

bool WaylandConnection::roundtrip() {
    if (!alive()) return false;
    if (wl_display_roundtrip(display_) >= 0) return true;
    lose(failureText());
    return false;
}

void WaylandConnection::dispatch() {
    if (!display_) return;
    if (alive()) wl_display_dispatch_pending(display_);
    // Checked again because dispatching can itself bring out an error. Handlers that call lose()
    // only schedule the loss, so display_ is still there.
    if (!alive()) lose(failureText());
}

// Falls back on errno when the display holds no error, so it has to be called right after the
// failing call, before anything else changes errno.
std::string WaylandConnection::failureText() const {
    if (!display_) return "not connected";
    const int error = wl_display_get_error(display_);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        return std::string("protocol error ") + std::to_string(code) + " on " +
               (interface ? interface->name : "an unknown object");
    }
    if (error == EPIPE || error == ECONNRESET) return "the compositor closed the connection";
    return std::string("the connection failed: ") + std::strerror(error ? error : errno);
}

// The first reason is kept and later ones are dropped until reconnect(). The timer is tied to
// context_, a member, so it cannot fire on a destroyed connection.
void WaylandConnection::lose(std::string why) {
    if (lossPending_ || !display_) return;
    lossPending_ = std::move(why);
    // Never inside the event or flush that found it: users let go of their
    // objects from the event loop.
    QTimer::singleShot(0, &context_, [this] { handleLoss(); });
}

void WaylandConnection::handleLoss() {
    if (!lossPending_ || !display_) return;
    // Copied, so that the text outlives any change to lossPending_ during the callback. The
    // callback must not reconnect directly: the disconnect() after it would close the new
    // connection.
    const std::string why = *lossPending_;
    if (lost_) lost_(why);
    disconnect();
}

}  // namespace quillbin::wayland

#include "platform/wayland/wayland_connection.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <wayland-client.h>

#include "virtual-keyboard-unstable-v1-client.h"

namespace quillbin::wayland {

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string& failure) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        failure = std::string("cannot connect to the compositor: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // Two round trips: the globals, then the seat's first events.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        failure = "the compositor closed the connection while listing its globals";
        return nullptr;
    }
    connection->bindDataControl();
    connection->notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    QObject::connect(connection->notifier_.get(), &QSocketNotifier::activated,
                     [raw = connection.get()] { raw->readAndDispatch(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connection->aboutToBlock_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                                     [raw = connection.get()] { raw->flush(); });
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    static const wl_registry_listener listener = {&WaylandConnection::global, &WaylandConnection::globalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
}

WaylandConnection::~WaylandConnection() {
    QObject::disconnect(aboutToBlock_);
    notifier_.reset();
    if (virtualKeyboard_) zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboard_);
    if (dataControl_) dataControlProtocol_->destroyManager(dataControl_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view offered = interface;
    if (offered == wl_seat_interface.name && !self->seat_) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (offered == zwp_virtual_keyboard_manager_v1_interface.name && !self->virtualKeyboard_) {
        self->virtualKeyboard_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    // Which data-control protocol to bind is chosen once all globals are known.
    if (self->listing_) self->announced_.push_back({std::string(offered), name, version});
}

void WaylandConnection::bindDataControl() {
    const auto chosen = chooseDataControl(announced_);
    listing_ = false;
    announced_.clear();
    if (!chosen) return;
    dataControlProtocol_ = chosen->protocol;
    dataControlVersion_ = chosen->version;
    dataControl_ = static_cast<DataControlManager*>(
        wl_registry_bind(registry_, chosen->name, chosen->protocol->manager, chosen->version));
}

bool WaylandConnection::dataControlHasPrimary() const {
    return dataControl_ && dataControlVersion_ >= dataControlProtocol_->primaryVersion;
}

void WaylandConnection::globalRemove(void*, wl_registry*, std::uint32_t) {}

bool WaylandConnection::alive() const { return wl_display_get_error(display_) == 0; }

void WaylandConnection::flush() {
    if (!alive()) return;
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
}

void WaylandConnection::readAndDispatch() {
    if (!alive()) {
        notifier_->setEnabled(false);
        return;
    }
    // Only this thread uses the connection: when events are already queued,
    // dispatch those; otherwise read what the socket holds (it does not block).
    if (wl_display_prepare_read(display_) == 0) {
        if (wl_display_read_events(display_) < 0 && errno != EAGAIN) {
            notifier_->setEnabled(false);
            return;
        }
    }
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    if (!alive()) notifier_->setEnabled(false);
}

}  // namespace quillbin::wayland

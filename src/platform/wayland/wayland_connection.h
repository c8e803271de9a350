#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wayland/connection_reader.h"
#include "platform/wayland/data_control_protocol.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;

namespace quillbin::wayland {

// This program's own connection to the compositor, apart from the one Qt draws
// windows with, so the clipboard and the keyboard work whichever Qt platform
// plugin runs. Its socket is read on a thread of its own (ConnectionReader);
// its events are dispatched on the main loop only, never from inside a flush
// or an event handler; requests are flushed before the loop sleeps.
class WaylandConnection {
public:
    // Nothing when no compositor answers; `failure` then says why.
    static std::unique_ptr<WaylandConnection> open(std::string& failure);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    // The first seat the compositor announced; null when there is none.
    wl_seat* seat() const { return seat_; }
    // Null when the compositor offers no data-control protocol; then the
    // protocol is null too.
    DataControlManager* dataControl() const { return dataControl_; }
    const DataControlProtocol* dataControlProtocol() const { return dataControlProtocol_; }
    bool dataControlHasPrimary() const;
    zwp_virtual_keyboard_manager_v1* virtualKeyboard() const { return virtualKeyboard_; }
    // False once the compositor has gone or closed the connection.
    bool alive() const;

    // Sends the requests made so far. Dispatches nothing.
    void flush();
    // Asks the compositor for an answer without waiting for it. A compositor
    // that gave up on this client when its socket filled sends it nothing more
    // and ends the connection only once the client sends something: this is
    // that something.
    void ping();
    // Waits for the compositor to answer everything asked so far, dispatching
    // what comes meanwhile: for setting up, on the event loop, never from inside
    // an event handler.
    bool roundtrip();

    // Told, on the event loop and once per loss, when the connection is lost:
    // the compositor closed it or could not write to it, or the seat went away.
    // By the time it returns, every user must have let go of its objects on
    // this connection, which is then closed (until reconnect()).
    void onLost(std::function<void(const std::string& why)> lost) { lost_ = std::move(lost); }
    // Declares the connection lost for `why` (as when the compositor ends the
    // data-control device); handled on the event loop.
    void lose(std::string why);
    // Connects anew after a loss; false, and why, when no compositor answers.
    bool reconnect(std::string& failure);

private:
    WaylandConnection() = default;
    bool connect(std::string& failure);
    void disconnect();
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void dispatch();
    void bindDataControl();
    void handleLoss();
    std::string failureText() const;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatName_ = 0;
    std::vector<AnnouncedGlobal> announced_;
    bool listing_ = true;
    DataControlManager* dataControl_ = nullptr;
    const DataControlProtocol* dataControlProtocol_ = nullptr;
    std::uint32_t dataControlVersion_ = 0;
    zwp_virtual_keyboard_manager_v1* virtualKeyboard_ = nullptr;
    std::unique_ptr<ConnectionReader> reader_;
    std::function<void(const std::string&)> lost_;
    std::optional<std::string> lossPending_;
    QObject context_;
    QMetaObject::Connection aboutToBlock_;
};

}  // namespace quillbin::wayland

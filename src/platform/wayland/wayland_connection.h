#pragma once

#include <QMetaObject>
#include <QSocketNotifier>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/data_control_protocol.h"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;

namespace quillbin::wayland {

// This program's own connection to the compositor, apart from the one Qt draws
// windows with, so the clipboard and the keyboard work whichever Qt platform
// plugin runs. Its events are read and dispatched on the main loop when the
// socket has data; requests are flushed before the loop sleeps.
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

    void flush();

private:
    explicit WaylandConnection(wl_display* display);
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void readAndDispatch();
    void bindDataControl();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::vector<AnnouncedGlobal> announced_;
    bool listing_ = true;
    DataControlManager* dataControl_ = nullptr;
    const DataControlProtocol* dataControlProtocol_ = nullptr;
    std::uint32_t dataControlVersion_ = 0;
    zwp_virtual_keyboard_manager_v1* virtualKeyboard_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    QMetaObject::Connection aboutToBlock_;
};

}  // namespace quillbin::wayland

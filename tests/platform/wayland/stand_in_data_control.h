#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_resource;
struct wl_client;
struct wl_event_source;

namespace quillbin::wayland {

// The smallest compositor that offers a seat and ext-data-control (and nothing
// of wlroots), for proving the clipboard code against that protocol where no
// real compositor offers it. It runs on its own thread; its methods post work
// there and may be called from the test's thread.
class StandInDataControl {
public:
    // Listens on a socket in $XDG_RUNTIME_DIR.
    StandInDataControl();
    ~StandInDataControl();
    StandInDataControl(const StandInDataControl&) = delete;
    StandInDataControl& operator=(const StandInDataControl&) = delete;

    const std::string& socketName() const { return socket_; }

    // One form of a copy: `content`, or `content` repeated to `size` bytes.
    struct Form {
        std::string type;
        std::string content;
        std::size_t size = 0;
    };
    // When the program that copies exits.
    enum class Exit {
        stays,        // until ownerExits()
        atOnce,       // before anything is read: its copy and its end come in one socket write
        afterRead,    // as soon as it has written the first form asked for
    };
    // Another program copies these forms (offered in this order, each read
    // through a pipe written on a thread of its own), and serves them while it lasts.
    void copy(std::vector<Form> forms, Exit exit = Exit::stays);
    void copy(std::string mimeType, std::string text) { copy({{std::move(mimeType), std::move(text)}}); }
    // That program exits: the clipboard is left empty.
    void ownerExits();
    // The compositor drops every client, as one whose socket it found full.
    void dropClients();
    // The compositor ends every data-control device (`finished`).
    void finishDevices();
    // The MIME types the client has asked the copying programs for, in order.
    std::vector<std::string> asked();
    // A program pastes the clipboard as `mimeType`: the descriptor the owner's
    // answer arrives on (-1 when nothing is on the clipboard).
    int paste(std::string mimeType);

    struct Seen {
        std::vector<std::string> selectionTypes;  // of the client source holding the clipboard
        bool clientOwnsSelection = false;
        bool clientOwnsPrimary = false;
    };
    Seen seen();

    struct Source;  // a data source the client made

private:
    void post(std::function<void()> work);
    void run();
    void setSelection(Source* source);
    void selectionChanged();
    void announce(wl_resource* device);
    void announceAll();
    static void bindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);
    static void bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id);

    wl_display* display_ = nullptr;
    std::string socket_;
    int wake_ = -1;
    wl_event_source* wakeSource_ = nullptr;
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    // Server thread only:
    std::vector<wl_resource*> devices_;
    std::vector<Source*> sources_;
    Source* selection_ = nullptr;  // the client's source, or null for the stand-in program's copy
    std::vector<Form> copied_;
    Exit exit_ = Exit::stays;
    bool programOwns_ = false;
    void serveForm(const Form& form, int fd);
    std::vector<std::thread> writers_;  // of the copying programs, joined at the end
    std::vector<std::string> asked_;    // guarded by mutex_
    std::uint64_t generation_ = 0;  // of the selection: offers of older ones are stale
    Source* primary_ = nullptr;
    Seen seen_;  // guarded by mutex_
    std::thread thread_;

    friend struct Handlers;
};

}  // namespace quillbin::wayland

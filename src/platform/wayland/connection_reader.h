#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <thread>

struct wl_display;

namespace quillbin::wayland {

// Reads a Wayland connection's socket on a thread of its own, as fast as the
// compositor writes, into libwayland's queue; the events are dispatched on the
// main loop only (`dispatch` runs there, from the event loop). A compositor
// writes one whole offer at once, ten thousand MIME types if a program offers
// them, and drops a client whose socket is full: the main loop, busy drawing
// or reading a large copy, would fall behind, this thread does not.
class ConnectionReader {
public:
    ConnectionReader(wl_display* display, std::function<void()> dispatch);
    // Stops and joins the thread; call before the display is disconnected.
    ~ConnectionReader();
    ConnectionReader(const ConnectionReader&) = delete;
    ConnectionReader& operator=(const ConnectionReader&) = delete;

private:
    void run();

    wl_display* display_;
    std::function<void()> dispatch_;
    int queued_ = -1;  // eventfd: the thread has queued events (or stopped on an error)
    int stop_ = -1;    // eventfd: the thread is to stop
    std::unique_ptr<QSocketNotifier> notifier_;
    std::thread thread_;
};

}  // namespace quillbin::wayland

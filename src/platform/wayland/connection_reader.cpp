#include "platform/wayland/connection_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <wayland-client.h>

namespace quillbin::wayland {

namespace {

void wake(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

void drain(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = ::read(fd, &count, sizeof count);
}

}  // namespace

ConnectionReader::ConnectionReader(wl_display* display, std::function<void()> dispatch)
    : display_(display), dispatch_(std::move(dispatch)) {
    queued_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(queued_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        drain(queued_);
        dispatch_();
    });
    thread_ = std::thread([this] { run(); });
}

ConnectionReader::~ConnectionReader() {
    wake(stop_);
    thread_.join();
    notifier_.reset();
    ::close(queued_);
    ::close(stop_);
}

void ConnectionReader::run() {
    // A queue nothing is ever assigned to: preparing to read for it always
    // succeeds, whatever the main thread has yet to dispatch from the default one.
    wl_event_queue* nothing = wl_display_create_queue(display_);
    while (true) {
        if (wl_display_prepare_read_queue(display_, nothing) != 0) {
            wl_display_dispatch_queue_pending(display_, nothing);
            continue;
        }
        pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display_);
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) {
            wl_display_cancel_read(display_);
            break;
        }
        // Errors and hang-ups are read too: that is how the display learns of them.
        if (wl_display_read_events(display_) < 0) {
            wake(queued_);
            break;
        }
        wake(queued_);
    }
    wl_event_queue_destroy(nothing);
}

}  // namespace quillbin::wayland

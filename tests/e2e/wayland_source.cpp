// A Wayland program that copies through wlroots' data-control, misbehaving on
// purpose: it offers as many made-up types as asked before its real ones,
// serves forms of any size, and may end its connection the moment it has
// copied. Each round is a connection of its own.
//   quillbin_wayland_source [--types N] [--size BYTES] [--html TEXT] [--rounds N] [--exit-at-once]
//                           [--term-when-asked PID | --term-after-copy PID] TEXT
// Without --exit-at-once it serves its copy until another program copies.
// --term-when-asked sends SIGTERM to PID as the first form is asked for (then
// serves it); --term-after-copy sends it once the copy is on the clipboard.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
};

struct Copy {
    std::vector<std::string> madeUp;
    std::string text;
    std::size_t size = 0;  // the text form's size: the text repeated
    std::string html;
    bool cancelled = false;
    pid_t termWhenAsked = 0;
    pid_t termAfterCopy = 0;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::string_view(interface) == wl_seat_interface.name && !globals->seat) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::string_view(interface) == zwlr_data_control_manager_v1_interface.name) {
        globals->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}

void writeAll(int fd, const std::string& content, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size && !content.empty()) {
        const std::size_t offset = sent % content.size();
        const ssize_t n = ::write(fd, content.data() + offset, std::min(size - sent, content.size() - offset));
        if (n <= 0) return;  // the reader has gone
        sent += std::size_t(n);
    }
}

void send(void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd) {
    auto* copy = static_cast<Copy*>(data);
    if (copy->termWhenAsked > 0) ::kill(std::exchange(copy->termWhenAsked, 0), SIGTERM);
    const std::string_view type = mimeType;
    if (type == "text/plain;charset=utf-8") {
        std::string block;
        while (block.size() < 65536) block += copy->text;
        // Whole repetitions of the text, so that any piece is valid UTF-8.
        writeAll(fd, copy->size ? block : copy->text, copy->size ? copy->size : copy->text.size());
    } else if (type == "text/html") {
        writeAll(fd, copy->html, copy->html.size());
    }
    ::close(fd);
}
void cancelled(void* data, zwlr_data_control_source_v1*) { static_cast<Copy*>(data)->cancelled = true; }

// Sends what is buffered, waiting while the socket is full.
void flushAll(wl_display* display) {
    while (wl_display_flush(display) < 0 && errno == EAGAIN) {
        pollfd out{wl_display_get_fd(display), POLLOUT, 0};
        ::poll(&out, 1, 1000);
    }
}

// One program's copy: false when the compositor offers no way to copy.
bool copyOnce(Copy& copy, bool exitAtOnce) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    Globals globals;
    static const wl_registry_listener registryListener = {&global, &globalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        wl_display_disconnect(display);
        return false;
    }
    auto* device = zwlr_data_control_manager_v1_get_data_device(globals.manager, globals.seat);
    auto* source = zwlr_data_control_manager_v1_create_data_source(globals.manager);
    static const zwlr_data_control_source_v1_listener sourceListener = {&send, &cancelled};
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &copy);
    for (std::size_t i = 0; i < copy.madeUp.size(); ++i) {
        zwlr_data_control_source_v1_offer(source, copy.madeUp[i].c_str());
        // libwayland's buffer holds a few kilobytes of requests: sent on as it fills.
        if (i % 64 == 63) flushAll(display);
    }
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    if (!copy.html.empty()) zwlr_data_control_source_v1_offer(source, "text/html");
    zwlr_data_control_device_v1_set_selection(device, source);
    if (!exitAtOnce) {
        wl_display_roundtrip(display);
        std::printf("copied\n");
        std::fflush(stdout);
        if (copy.termAfterCopy > 0) ::kill(copy.termAfterCopy, SIGTERM);
        while (!copy.cancelled && wl_display_dispatch(display) >= 0) {
        }
    }
    // With --exit-at-once, gone the moment the request is out: the copy and
    // its end reach the other programs together.
    zwlr_data_control_source_v1_destroy(source);
    zwlr_data_control_device_v1_destroy(device);
    zwlr_data_control_manager_v1_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    flushAll(display);
    wl_display_disconnect(display);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Readers that stop reading end a write, not this program.
    std::signal(SIGPIPE, SIG_IGN);
    Copy copy;
    int rounds = 1;
    bool exitAtOnce = false;
    std::size_t types = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--types" && i + 1 < argc) {
            types = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--size" && i + 1 < argc) {
            copy.size = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--html" && i + 1 < argc) {
            copy.html = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--term-when-asked" && i + 1 < argc) {
            copy.termWhenAsked = pid_t(std::atoi(argv[++i]));
        } else if (arg == "--term-after-copy" && i + 1 < argc) {
            copy.termAfterCopy = pid_t(std::atoi(argv[++i]));
        } else if (arg == "--exit-at-once") {
            exitAtOnce = true;
        } else {
            copy.text = std::string(arg);
        }
    }
    for (std::size_t i = 0; i < types; ++i) copy.madeUp.push_back("application/x-made-up-type-" + std::to_string(i));
    for (int round = 0; round < rounds; ++round) {
        copy.cancelled = false;
        if (!copyOnce(copy, exitAtOnce)) {
            std::fprintf(stderr, "no compositor with data-control\n");
            return 1;
        }
    }
    return 0;
}

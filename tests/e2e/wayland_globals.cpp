// Prints the globals the compositor of WAYLAND_DISPLAY offers, one
// "<interface> <version>" a line: what the tests and their logs say it offers.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>

namespace {

void global(void*, wl_registry*, uint32_t, const char* interface, uint32_t version) {
    std::printf("%s %u\n", interface, version);
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener{global, globalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, nullptr);
    const int status = wl_display_roundtrip(display) < 0 ? 1 : 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}

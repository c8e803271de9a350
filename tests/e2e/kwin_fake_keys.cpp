// Presses keys as if on a real keyboard in a KWin session, through KWin's
// fake-input protocol (offered to every client when KWin runs with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1): the presses go through KWin's own input
// handling, global shortcuts included.
//   quillbin_kwin_fake_keys 125+42+47 30 ...
// Each argument is one chord of evdev key codes joined by '+': pressed in order,
// released in reverse. Exit status 0 once the compositor has taken them all.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake-input-client.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

std::vector<std::uint32_t> chord(const char* text) {
    std::vector<std::uint32_t> keys;
    std::string part;
    for (const char* c = text;; ++c) {
        if (*c == '+' || *c == '\0') {
            if (!part.empty()) keys.push_back(std::uint32_t(std::strtoul(part.c_str(), nullptr, 10)));
            part.clear();
            if (*c == '\0') break;
        } else {
            part.push_back(*c);
        }
    }
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input v4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "quillbin-e2e", "end-to-end tests");
    for (int i = 1; i < argc; ++i) {
        const auto keys = chord(argv[i]);
        for (auto key : keys) org_kde_kwin_fake_input_keyboard_key(fakeInput, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
        }
        wl_display_roundtrip(display);
    }
    const int status = wl_display_roundtrip(display) < 0 ? 1 : 0;
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}

// A test-only X client for the hotkey tests.
//
//   x_keys_client grab <keysym> <modifier mask>
//       Grabs the key on the root window the way another program holding a
//       global shortcut does, prints "grabbed" (or "refused" when someone else
//       holds it) and keeps the grab until it is stopped.
//   x_keys_client modifiers
//       Prints "modifiers <mask>": the keyboard's modifier and lock state now.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 2;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    if (argc == 4 && std::strcmp(argv[1], "grab") == 0) {
        const auto keysym = static_cast<xcb_keysym_t>(std::strtoul(argv[2], nullptr, 0));
        const auto modifiers = static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 0));
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes || codes[0] == XCB_NO_SYMBOL) return 2;
        auto cookie = xcb_grab_key_checked(c, 0, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        std::puts(error ? "refused" : "grabbed");
        std::fflush(stdout);
        std::free(error);
        std::free(codes);
        xcb_key_symbols_free(symbols);
        while (true) pause();
    }
    if (argc == 2 && std::strcmp(argv[1], "modifiers") == 0) {
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        if (!pointer) return 2;
        std::printf("modifiers %u\n", pointer->mask & 0xff);
        std::free(pointer);
        xcb_disconnect(c);
        return 0;
    }
    std::fputs("usage: x_keys_client grab <keysym> <mask> | modifiers\n", stderr);
    return 2;
}

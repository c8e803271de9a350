// Watches the X session's tray for icons docking, for the side-by-side start-up
// figures (scripts/compare-copyq): prints "ready" once it watches, then
// "docked <wall-clock seconds> <window>" each time an XEmbed window (a tray
// icon) leaves the root window for the tray. The time is the moment the X server's event arrived, in
// the clock of bash's $EPOCHREALTIME.
//   tray_dock_watch [--once]
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_connection_t* c = nullptr;

xcb_atom_t atom(const std::string& name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc > 1 && std::strcmp(argv[1], "--once") == 0;
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "tray_dock_watch: no X display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_atom_t trayAtom = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, trayAtom), nullptr);
    const bool trayRuns = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    if (!trayRuns) {
        std::fprintf(stderr, "tray_dock_watch: no tray\n");
        return 2;
    }
    // A tray icon is an XEmbed client (it carries _XEMBED_INFO); the window
    // manager's frames take in only ordinary windows.
    const xcb_atom_t xembedInfo = atom("_XEMBED_INFO");

    // An icon window starts as a child of the root window and is reparented
    // into the tray: the root's substructure events tell it.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            auto* info = xcb_get_property_reply(
                c, xcb_get_property(c, 0, reparent->window, xembedInfo, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr);
            const bool xembed = info != nullptr && info->type != XCB_NONE;
            std::free(info);
            if (reparent->parent != root && xembed) {
                std::printf("docked %.6f 0x%x\n", std::chrono::duration<double>(now).count(), reparent->window);
                std::fflush(stdout);
                if (once) {
                    std::free(event);
                    break;
                }
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}

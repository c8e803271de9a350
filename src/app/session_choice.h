#pragma once

#include <string>

namespace quillbin::app {

// The back end that runs a session's clipboard, paste and hotkey.
enum class SessionBackEnd {
    x11,
    wayland,  // this program's own Wayland connection (data-control, virtual keyboard)
    // GNOME Shell on Wayland, through this program's shell extension (X11
    // through XWayland where the extension does not answer).
    gnome,
};

// Which back end the session calls for, with the reason in words for the log.
struct SessionChoice {
    SessionBackEnd backEnd = SessionBackEnd::x11;
    std::string reason;
};

// From the values of WAYLAND_DISPLAY, XDG_SESSION_TYPE and XDG_CURRENT_DESKTOP
// (null when unset). `forced` ("x11", "wayland" or "gnome", null when unset) is
// the end-to-end tests' override; anything else there is ignored.
SessionChoice chooseSession(const char* waylandDisplay, const char* sessionType, const char* forced = nullptr,
                            const char* currentDesktop = nullptr);

}  // namespace quillbin::app

#pragma once

#include <string>

namespace quillbin::app {

// The back end that runs a session's clipboard, paste and hotkey.
enum class SessionBackEnd {
    x11,
    wayland,  // this program's own Wayland connection (data-control, virtual keyboard)
    // A GNOME Shell back end joins here: chosen when the session is GNOME's and
    // its Shell extension answers.
};

// Which back end the session calls for, with the reason in words for the log.
struct SessionChoice {
    SessionBackEnd backEnd = SessionBackEnd::x11;
    std::string reason;
};

// From the values of WAYLAND_DISPLAY and XDG_SESSION_TYPE (null when unset).
// `forced` ("x11" or "wayland", null when unset) is the end-to-end tests'
// override; anything else there is ignored.
SessionChoice chooseSession(const char* waylandDisplay, const char* sessionType, const char* forced = nullptr);

}  // namespace quillbin::app

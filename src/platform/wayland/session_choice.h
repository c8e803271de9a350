#pragma once

#include <string>

namespace quillbin::wayland {

// Whether the user's session is a Wayland one, from the environment the session
// manager sets, with the reason in words for the log.
struct SessionKind {
    bool wayland = false;
    std::string reason;
};

// `waylandDisplay` and `sessionType` are the values of WAYLAND_DISPLAY and
// XDG_SESSION_TYPE, null when unset.
SessionKind sessionKind(const char* waylandDisplay, const char* sessionType);

}  // namespace quillbin::wayland

#include "platform/wayland/session_choice.h"

#include <string_view>

namespace quillbin::wayland {

SessionKind sessionKind(const char* waylandDisplay, const char* sessionType) {
    const std::string_view display = waylandDisplay ? waylandDisplay : "";
    const std::string_view type = sessionType ? sessionType : "";
    if (!display.empty()) return {true, "WAYLAND_DISPLAY=" + std::string(display)};
    // A Wayland session whose display variable did not reach this process: the
    // connection then falls back to the default socket name.
    if (type == "wayland") return {true, "XDG_SESSION_TYPE=wayland"};
    if (type.empty()) return {false, "no WAYLAND_DISPLAY or XDG_SESSION_TYPE"};
    return {false, "XDG_SESSION_TYPE=" + std::string(type)};
}

}  // namespace quillbin::wayland

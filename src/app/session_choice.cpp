#include "app/session_choice.h"

#include <string_view>

#include "platform/gnome/gnome_session.h"

namespace quillbin::app {

SessionChoice chooseSession(const char* waylandDisplay, const char* sessionType, const char* forced,
                            const char* currentDesktop) {
    const std::string_view force = forced ? forced : "";
    if (force == "x11") return {SessionBackEnd::x11, "forced by the test switch"};
    if (force == "wayland") return {SessionBackEnd::wayland, "forced by the test switch"};
    if (force == "gnome") return {SessionBackEnd::gnome, "forced by the test switch"};
    // GNOME Shell offers Wayland clients no clipboard or keyboard protocol:
    // its own back end, through the shell extension.
    if (gnome::isGnomeShellOnWayland(currentDesktop, waylandDisplay, sessionType)) {
        return {SessionBackEnd::gnome, "XDG_CURRENT_DESKTOP=" + std::string(currentDesktop)};
    }
    const std::string_view display = waylandDisplay ? waylandDisplay : "";
    const std::string_view type = sessionType ? sessionType : "";
    if (!display.empty()) return {SessionBackEnd::wayland, "WAYLAND_DISPLAY=" + std::string(display)};
    // A Wayland session whose display variable did not reach this process: the
    // connection then falls back to the default socket name.
    if (type == "wayland") return {SessionBackEnd::wayland, "XDG_SESSION_TYPE=wayland"};
    if (type.empty()) return {SessionBackEnd::x11, "no WAYLAND_DISPLAY or XDG_SESSION_TYPE"};
    return {SessionBackEnd::x11, "XDG_SESSION_TYPE=" + std::string(type)};
}

}  // namespace quillbin::app

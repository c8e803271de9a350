/*
 * Asks for a sign of Wayland first, then for GNOME among the desktop names.
 */
#include "platform/gnome/gnome_session.h"

#include <ranges>
#include <string>

namespace quillbin::gnome {

bool isGnomeShellOnWayland(const char* currentDesktop, const char* waylandDisplay, const char* sessionType) {
    // An empty waylandDisplay counts as unset; either variable is enough.
    const bool wayland = (waylandDisplay && *waylandDisplay) || (sessionType && std::string_view(sessionType) == "wayland");
    if (!wayland || !currentDesktop) return false;
    for (const auto part : std::views::split(std::string_view(currentDesktop), ':')) {
        // Whole entries are compared: "ubuntu:GNOME" matches at its second part, "GNOME-Classic"
        // alone does not.
        if (std::string_view(part.begin(), part.end()) == "GNOME") return true;
    }
    return false;
}

}  // namespace quillbin::gnome

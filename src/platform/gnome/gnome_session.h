#pragma once

#include <string_view>

namespace quillbin::gnome {

// Whether the session is GNOME Shell on Wayland, from XDG_CURRENT_DESKTOP (a
// colon-separated list: "GNOME", "ubuntu:GNOME") and the Wayland variables;
// each argument is null when its variable is unset.
bool isGnomeShellOnWayland(const char* currentDesktop, const char* waylandDisplay, const char* sessionType);

}  // namespace quillbin::gnome

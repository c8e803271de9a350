#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillbin::linux_desktop::portal {

// A hotkey chord as the GlobalShortcuts portal takes it: an id the desktop
// remembers the user's choice under, and the preferred trigger in the portal's
// notation ("LOGO+SHIFT+v"). Command is the Super key, as in the X11 grabs.
struct PortalShortcut {
    std::string id;
    std::string trigger;
};

// Nothing for a key or modifier this program never registers.
std::optional<PortalShortcut> portalShortcutFor(std::uint32_t keyCode, std::uint32_t carbonModifiers);

}  // namespace quillbin::linux_desktop::portal

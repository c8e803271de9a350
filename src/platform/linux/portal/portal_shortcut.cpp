#include "platform/linux/portal/portal_shortcut.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "platform/hotkey_service.h"

namespace quillbin::linux_desktop::portal {

std::optional<PortalShortcut> portalShortcutFor(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    using namespace carbon_modifier;
    if (carbonModifiers & ~(command | shift | option | control)) return std::nullopt;
    std::string_view key;
    switch (keyCode) {
        case virtual_key::v: key = "v"; break;
        case virtual_key::grave: key = "grave"; break;  // the XKB keysym name
        default: return std::nullopt;
    }
    // The notation's modifier names, in the order desktops show them.
    constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> names{
        {{control, "CTRL"}, {option, "ALT"}, {shift, "SHIFT"}, {command, "LOGO"}}};
    PortalShortcut shortcut;
    // One id per chord: choosing another preset binds a new shortcut, so the
    // desktop offers the new chord instead of keeping the old one under a shared id.
    shortcut.id = "open-history";
    for (const auto& [bit, name] : names) {
        if (!(carbonModifiers & bit)) continue;
        shortcut.trigger.append(name).push_back('+');
        shortcut.id.push_back('-');
        for (char c : name) shortcut.id.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    shortcut.trigger.append(key);
    shortcut.id.append("-").append(key);
    return shortcut;
}

}  // namespace quillbin::linux_desktop::portal

/*
 * Turns a key code and modifier mask into an accelerator string, has the extension bind it, and
 * passes presses of the bound action to the installed handlers. Registering fills the extension's
 * single press callback, so a later registration replaces the earlier one there. Cancelling a
 * registration silences it first and then asks the shell to unbind.
 */
#include "platform/gnome/gnome_hotkey_service.h"

#include <array>
#include <memory>
#include <utility>

namespace quillbin::gnome {

std::optional<std::string> acceleratorFor(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    using namespace carbon_modifier;
    // A single foreign bit refuses the whole chord, as dropping it would bind a different one.
    if (carbonModifiers & ~(command | shift | option | control)) return std::nullopt;
    std::string key;
    switch (keyCode) {
        case virtual_key::v: key = "v"; break;
        case virtual_key::grave: key = "grave"; break;
        default: return std::nullopt;
    }
    // The table's order is the order in the string: command and shift with v give
    // "<Shift><Super>v", whatever the bits' values.
    constexpr std::array<std::pair<std::uint32_t, const char*>, 4> names{
        {{control, "<Control>"}, {option, "<Alt>"}, {shift, "<Shift>"}, {command, "<Super>"}}};
    std::string accelerator;
    for (const auto& [bit, name] : names) {
        if (carbonModifiers & bit) accelerator += name;
    }
    return accelerator + key;
}

GnomeHotKeyService::GnomeHotKeyService(ShellExtension& extension) : extension_(extension) {}

// The callback captures this object, while the extension is only borrowed and may outlive it.
GnomeHotKeyService::~GnomeHotKeyService() { extension_.onHotkeyPressed = nullptr; }

Cancellable GnomeHotKeyService::installPressedHandler(PressedHandler handler) {
    return handlers_.add(std::move(handler));
}

std::optional<Cancellable> GnomeHotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    const auto accelerator = acceleratorFor(keyCode, carbonModifiers);
    if (!accelerator) return std::nullopt;
    const auto action = extension_.bindHotkey(QString::fromStdString(*accelerator));
    if (!action) return std::nullopt;
    // A press counts only for an action this program still holds.
    auto held = std::make_shared<bool>(true);
    extension_.onHotkeyPressed = [this, held, bound = *action](std::uint32_t pressed) {
        if (*held && pressed == bound) handlers_.notify();
    };
    // The flag falls before the unbind request goes out: that request is not waited for, so a
    // press can still arrive.
    return Cancellable([this, held, bound = *action] {
        *held = false;
        extension_.unbindHotkey(bound);
    });
}

}  // namespace quillbin::gnome

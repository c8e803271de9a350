#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "base/observer_list.h"
#include "platform/hotkey_service.h"
#include "platform/gnome/shell_extension.h"

namespace quillbin::gnome {

// A chord in GTK's accelerator notation, as the shell binds it
// ("<Shift><Super>v"); nothing for a key or modifier this program never
// registers. Command is the Super key, as in the X11 grabs.
std::optional<std::string> acceleratorFor(std::uint32_t keyCode, std::uint32_t carbonModifiers);

// The global hotkey bound by the shell itself, through the extension: the
// shell refuses a chord another binding holds, and tells of each press.
class GnomeHotKeyService final : public HotKeyService {
public:
    explicit GnomeHotKeyService(ShellExtension& extension);
    ~GnomeHotKeyService() override;

    Cancellable installPressedHandler(PressedHandler handler) override;
    std::optional<Cancellable> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;

private:
    ShellExtension& extension_;
    ObserverList handlers_;
};

}  // namespace quillbin::gnome

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/login_item.h"

namespace quillbin::linux_desktop {

// Starting at login through the XDG autostart folder: the item is enabled while
// `entryFile` (normally $XDG_CONFIG_HOME/autostart/quillbin.desktop) exists as a
// well-formed desktop entry not marked Hidden=true, the desktop's way of
// switching an entry off.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // `executable`: the absolute path the entry starts.
    XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path executable);

    // configHome()/autostart/quillbin.desktop starting the running binary.
    static XdgAutostartLoginItem forThisProgram();

    LoginItemStatus status() override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    // The desktop entry text for `executable`; nothing for a path an Exec line
    // cannot hold (line breaks and other control characters).
    static std::optional<std::string> entryText(const std::filesystem::path& executable);
    // `argument` quoted as one argument of an Exec value (before the key
    // file's string escapes); nothing for control characters.
    static std::optional<std::string> quoteExecArgument(std::string_view argument);
    // Whether the desktop starts an entry of this text: not when its [Desktop
    // Entry] group says Hidden=true, nor when it is no well-formed key file.
    static bool startsAtLogin(std::string_view text);

private:
    std::filesystem::path entryFile_;
    std::filesystem::path executable_;
};

}  // namespace quillbin::linux_desktop

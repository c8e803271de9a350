#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillbin {

// The command a menu entry runs when chosen.
enum class MenuAction {
    none,
    openPanel,
    pasteFromMenu,
    chooseHotKey,
    chooseMaxItems,
    toggleLogin,
    toggleFinderPaste,
    grantAccessibility,
    openDataFolder,
    clearHistory,
    terminate,
};

// The value an entry hands to its command: a history entry's id (its
// upper-case UUID text) or a hotkey preset's stored string.
struct MenuObject {
    enum class Type { none, uuid, string };
    Type type = Type::none;
    std::string value;

    static MenuObject uuid(std::string text) { return {Type::uuid, std::move(text)}; }
    static MenuObject string(std::string text) { return {Type::string, std::move(text)}; }
    bool operator==(const MenuObject&) const = default;
};

// A picture shown left of an entry's title, scaled to `width` × `height` points.
struct MenuImage {
    std::string path;
    double width = 0;
    double height = 0;
    bool operator==(const MenuImage&) const = default;
};

// One entry of a menu as plain data, drawn by the desktop as it is.
struct MenuEntry {
    bool isSeparator = false;
    std::string title;
    MenuAction action = MenuAction::none;
    MenuObject representedObject;
    std::int64_t tag = 0;
    bool checked = false;
    bool enabled = true;
    std::string toolTip;
    std::optional<MenuImage> image;
    std::vector<MenuEntry> submenu;
    // A key pressed with the platform's command modifier while the menu is open.
    std::string keyEquivalent;

    static MenuEntry separator() {
        MenuEntry entry;
        entry.isSeparator = true;
        return entry;
    }
    bool operator==(const MenuEntry&) const = default;
};

using MenuModel = std::vector<MenuEntry>;

// What comes back when the user chooses an entry.
struct MenuChoice {
    MenuAction action = MenuAction::none;
    MenuObject representedObject;
    std::int64_t tag = 0;
    bool operator==(const MenuChoice&) const = default;
};

}  // namespace quillbin

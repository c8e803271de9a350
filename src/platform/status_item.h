#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/cancellable.h"
#include "platform/menu_model.h"

namespace quillbin {

// The status icon's picture, by the name of a bundled symbol.
struct StatusImage {
    std::string symbolName;
    std::string accessibilityDescription;
    // Drawn in the colour of the panel it sits in rather than its own.
    bool isTemplate = false;
    bool operator==(const StatusImage&) const = default;
};

enum class MarkColor { systemOrange };

// A short text drawn right of the icon's picture.
struct StatusMark {
    std::string text;
    MarkColor color = MarkColor::systemOrange;
    double pointSize = 0;
    bool bold = false;
    // Points the text sits above the normal baseline.
    double baselineOffset = 0;
    bool operator==(const StatusMark&) const = default;
};

// Everything the icon shows besides its picture.
struct StatusAppearance {
    std::optional<StatusMark> mark;
    std::string toolTip;
    bool operator==(const StatusAppearance&) const = default;
};

// The program's icon in the desktop's status area (tray) and its menu.
class StatusItem {
public:
    // Called each time the menu is about to open; the menu shows exactly this.
    using MenuProvider = std::function<MenuModel()>;
    using ChoiceHandler = std::function<void(const MenuChoice&)>;

    StatusItem() = default;
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;
    virtual ~StatusItem() = default;

    // The picture, placed left of the mark. A symbol that cannot be found leaves
    // the icon without a picture.
    virtual void setImage(const StatusImage& image) = 0;
    virtual void setAppearance(const StatusAppearance& appearance) = 0;
    // A click on the icon opens the menu. Both callbacks run on the main thread;
    // they are dropped when the handle goes.
    [[nodiscard]] virtual Cancellable attachMenu(MenuProvider provider, ChoiceHandler onChoice) = 0;
};

// Where status items are made.
class StatusBar {
public:
    StatusBar() = default;
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;
    virtual ~StatusBar() = default;

    // A new item; it appears once it has a picture or an appearance, and stays
    // until it is destroyed.
    virtual std::unique_ptr<StatusItem> addStatusItem() = 0;
    // Whether the desktop has a place that shows status items (a system tray,
    // or a StatusNotifierItem host): where it has none, nothing an item shows
    // is seen (GNOME Shell without its AppIndicator extension).
    virtual bool itemsShown() { return true; }
};

}  // namespace quillbin

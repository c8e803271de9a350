#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "hotkeys/hot_key_preset.h"
#include "platform/menu_model.h"
#include "store/clip_item.h"

namespace quillbin {

// Everything the status menu shows, read when it is about to open.
struct StatusMenuState {
    // The history, newest first.
    const std::vector<ClipItem>& items;
    // Where an image entry's file is; nothing for a name that must not be opened.
    std::function<std::optional<std::filesystem::path>(const ClipItem&)> imagePath;
    HotKeyPreset hotKey = HotKeyPreset::cmdShiftV;
    // The "maxItems" limit in force (a stored value that is none of the
    // menu's limits marks no entry).
    std::int64_t maxItems = 500;
    bool loginItemEnabled = false;
    bool finderPasteEnabled = true;
    bool finderPasteActive = false;
    bool trusted = false;
};

inline constexpr std::size_t kRecentItemLimit = 12;
inline constexpr std::size_t kRecentTitleLength = 48;
inline constexpr std::size_t kRecentToolTipLength = 500;
inline constexpr double kRecentImageWidth = 18;
inline constexpr std::int64_t kMaxItemsChoices[] = {100, 300, 500, 1000, 3000};

// The menu of the icon shown while the program is still starting (before the
// history is loaded): one disabled entry, "…".
MenuModel loadingMenu();

// The whole status menu, built afresh from `state`.
MenuModel buildStatusMenu(const StatusMenuState& state);

// The recent list: pinned entries in list order, then the others, at most 12.
std::vector<const ClipItem*> recentItems(const std::vector<ClipItem>& items);

}  // namespace quillbin

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/panel_controller.h"
#include "platform/platform_texts.h"
#include "store/clip_item.h"

// The words the history panel shows besides the entries themselves.
namespace quillbin::view_texts {

inline constexpr std::string_view kSearchPlaceholder = "검색";
inline constexpr std::string_view kEmptyHistory = "복사한 항목이 여기에 쌓여요";
inline constexpr std::string_view kNoResults = "검색 결과가 없어요";
inline constexpr std::string_view kHintLine = platform_texts::shown(platform_texts::kHintLine);

// The number of listed rows: "12개".
std::string countText(std::size_t visibleCount);

// The message in place of an empty list.
std::string_view emptyStateText(bool historyIsEmpty);

struct MenuEntry {
    std::string title;                // empty for the separator
    std::optional<RowAction> action;  // absent for the separator
    bool destructive = false;

    bool isSeparator() const { return !action; }
};

// A row's context menu, in order; pasting without formatting only for text.
std::vector<MenuEntry> contextMenu(const ClipItem& item);

}  // namespace quillbin::view_texts

/*
 * Turns a count, an emptiness flag or one item into the panel's Korean wording, keeping no state.
 */
#include "panel/view_texts.h"

namespace quillbin::view_texts {

std::string countText(std::size_t visibleCount) { return std::to_string(visibleCount) + "개"; }

std::string_view emptyStateText(bool historyIsEmpty) { return historyIsEmpty ? kEmptyHistory : kNoResults; }

// A text item gets six entries, the separator included; other kinds get five.
std::vector<MenuEntry> contextMenu(const ClipItem& item) {
    std::vector<MenuEntry> menu;
    menu.push_back({"붙여넣기", RowAction::paste});
    if (item.kind == Kind::text) menu.push_back({"서식 없이 붙여넣기", RowAction::pastePlainText});
    menu.push_back({"복사만 하기", RowAction::copyOnly});
    // The missing action is what makes this the separator.
    menu.push_back({"", std::nullopt});
    menu.push_back({item.pinned ? "고정 해제" : "고정", RowAction::togglePin});
    menu.push_back({"삭제", RowAction::deleteItem, true});
    return menu;
}

}  // namespace quillbin::view_texts

/*
 * Turns the program's current state into the entries of the status menu. buildStatusMenu() sets
 * their order, picks the history entries with recentItems() and leaves the more involved entries
 * to small builders that start from entry(). Nothing is carried out here: an entry holds an action
 * and, where the action needs one, a value such as an id, a preset's raw value or a limit, which
 * AppDelegate::perform() passes on when the entry is chosen. No state is kept between builds, so
 * picture sizes are read from the image files each time.
 */
#include "shell/status_menu.h"

#include <algorithm>
#include <string>

#include "platform/platform_texts.h"
#include "image/png_size.h"
#include "text/unicode.h"

namespace quillbin {

namespace {

MenuEntry entry(std::string title, MenuAction action) {
    MenuEntry e;
    e.title = std::move(title);
    e.action = action;
    return e;
}

// A character takes at least one byte, so a text of at most `count` bytes is
// whole within its first `count` characters, and no grapheme walk is needed.
std::string_view firstCharacters(std::string_view s, std::size_t count) {
    return s.size() <= count ? s : text::prefixGraphemes(s, count);
}

std::string recentTitle(const ClipItem& item) {
    const std::string preview = item.preview();
    std::string title = item.pinned ? "📌 " : "";
    const std::string_view kept = firstCharacters(preview, kRecentTitleLength);
    // Kept is shorter than the preview only if something was cut, so a preview of exactly 48
    // characters gets no "…".
    if (kept.size() < preview.size()) {
        title.append(kept);
        title.append("…");
    } else {
        title.append(preview);
    }
    return title;
}

std::optional<MenuImage> recentImage(const ClipItem& item, const StatusMenuState& state) {
    // An empty imagePath function would throw when called, so it is tested first. Every failure
    // here only leaves the picture out; the entry keeps its title and can still be chosen.
    if (item.kind != Kind::image || !item.imageFile || !state.imagePath) return std::nullopt;
    const auto path = state.imagePath(item);
    if (!path) return std::nullopt;
    const auto size = readPngSize(*path);
    if (!size) return std::nullopt;
    // Scales the height to the fixed width of 18: a 1200×800 picture gets 800 * 18 / 1200 = 12.
    // The max() keeps a width of 0 from dividing by zero.
    const double height = double(size->height) * kRecentImageWidth / double(std::max<std::uint32_t>(1, size->width));
    return MenuImage{path->string(), kRecentImageWidth, height};
}

MenuEntry recentEntry(const ClipItem& item, const StatusMenuState& state) {
    MenuEntry e = entry(recentTitle(item), MenuAction::pasteFromMenu);
    e.representedObject = MenuObject::uuid(item.id.toString());
    // The tooltip is cut from the full text, not from the preview, and carries no "…" when
    // shortened.
    e.toolTip = std::string(firstCharacters(item.text, kRecentToolTipLength));
    e.image = recentImage(item, state);
    return e;
}

MenuEntry hotKeyEntry(const StatusMenuState& state) {
    MenuEntry e = entry("단축키", MenuAction::none);
    for (auto preset : HotKeyPreset::allCases()) {
        MenuEntry choice = entry(std::string(preset.title()), MenuAction::chooseHotKey);
        // The raw value is what chooseHotKey() turns back into a preset, so both sides must use
        // the same spelling.
        choice.representedObject = MenuObject::string(std::string(preset.rawValue()));
        choice.checked = preset == state.hotKey;
        e.submenu.push_back(std::move(choice));
    }
    return e;
}

MenuEntry limitEntry(const StatusMenuState& state) {
    MenuEntry e = entry("최대 보관 개수", MenuAction::none);
    for (auto limit : kMaxItemsChoices) {
        MenuEntry choice = entry(std::to_string(limit) + "개", MenuAction::chooseMaxItems);
        choice.tag = limit;
        choice.checked = limit == state.maxItems;
        e.submenu.push_back(std::move(choice));
    }
    return e;
}

MenuEntry finderPasteEntry(const StatusMenuState& state) {
    // Switched on but not active selects the title that mentions the permission. The check mark
    // follows the setting alone, so it stays on in that case.
    const bool needsPermission = state.finderPasteEnabled && !state.finderPasteActive;
    MenuEntry e = entry(std::string(platform_texts::shown(needsPermission
                                                              ? platform_texts::kFileManagerPasteEntryNeedsPermission
                                                              : platform_texts::kFileManagerPasteEntry)),
                        MenuAction::toggleFinderPaste);
    e.checked = state.finderPasteEnabled;
    return e;
}

}  // namespace

// The pointers lead into `items` and hold only while that vector is left unchanged. With 3 pinned
// entries and 20 others, the result is the 3 pinned ones and the first 9 others; 12 or more pinned
// entries leave no room for others.
std::vector<const ClipItem*> recentItems(const std::vector<ClipItem>& items) {
    std::vector<const ClipItem*> recent;
    recent.reserve(kRecentItemLimit);
    for (bool pinnedPass : {true, false}) {
        for (const auto& item : items) {
            if (recent.size() == kRecentItemLimit) return recent;
            if (item.pinned == pinnedPass) recent.push_back(&item);
        }
    }
    return recent;
}

MenuModel loadingMenu() {
    MenuEntry loading = entry("…", MenuAction::none);
    loading.enabled = false;
    return {loading};
}

MenuModel buildStatusMenu(const StatusMenuState& state) {
    MenuModel menu;
    menu.reserve(16);
    menu.push_back(entry("클립보드 기록 열기   " + std::string(state.hotKey.title()), MenuAction::openPanel));
    menu.push_back(MenuEntry::separator());

    const auto recent = recentItems(state.items);
    // A disabled line stands in for the list, so the two separators around it never meet.
    if (recent.empty()) {
        MenuEntry empty = entry("아직 복사한 항목이 없어요", MenuAction::none);
        empty.enabled = false;
        menu.push_back(std::move(empty));
    }
    for (const ClipItem* item : recent) menu.push_back(recentEntry(*item, state));
    menu.push_back(MenuEntry::separator());

    menu.push_back(hotKeyEntry(state));
    menu.push_back(limitEntry(state));
    MenuEntry login = entry("로그인 시 자동 실행", MenuAction::toggleLogin);
    login.checked = state.loginItemEnabled;
    menu.push_back(std::move(login));
    menu.push_back(finderPasteEntry(state));
    if (!state.trusted) {
        menu.push_back(entry(std::string(platform_texts::shown(platform_texts::kGrantAccessibilityEntry)),
                             MenuAction::grantAccessibility));
    }
    menu.push_back(entry("데이터 폴더 열기", MenuAction::openDataFolder));
    menu.push_back(entry("기록 지우기 (고정 항목 제외)…", MenuAction::clearHistory));
    menu.push_back(MenuEntry::separator());
    MenuEntry quit = entry("Quillbin 종료", MenuAction::terminate);
    quit.keyEquivalent.assign(1, 'q');  // assigning a literal trips a GCC 12 -Wrestrict false alarm
    menu.push_back(std::move(quit));
    return menu;
}

}  // namespace quillbin

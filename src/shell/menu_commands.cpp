// What each entry of the status menu does when chosen.
#include <algorithm>

#include "finder_paste/finder_image_paster.h"
#include "hotkeys/hot_key_manager.h"
#include "hotkeys/hot_key_preset.h"
#include "hotkeys/paster.h"
#include "store/clipboard_store.h"
#include "shell/app_delegate.h"

namespace quillbin {

namespace {

constexpr double kMenuPasteDelay = 0.15;

}  // namespace

// Only pasteFromMenu and chooseHotKey read the represented object, and only chooseMaxItems reads
// the tag; the other actions need nothing but their name.
void AppDelegate::perform(const MenuChoice& choice) {
    switch (choice.action) {
        case MenuAction::none: return;
        case MenuAction::openPanel: return openPanel();
        case MenuAction::pasteFromMenu: return pasteFromMenu(choice.representedObject);
        case MenuAction::chooseHotKey: return chooseHotKey(choice.representedObject);
        case MenuAction::chooseMaxItems: return chooseMaxItems(choice.tag);
        case MenuAction::toggleLogin: return toggleLogin();
        case MenuAction::toggleFinderPaste: return toggleFinderPaste();
        case MenuAction::grantAccessibility: return grantAccessibility();
        case MenuAction::openDataFolder: return openDataFolder();
        case MenuAction::clearHistory: return clearHistory();
        case MenuAction::terminate: return services_.lifecycle.terminate();
    }
}

void AppDelegate::openPanel() {
    // After the menu action has returned and the menu has closed.
    services_.queue.async(lifetime_.guard([this] {
        if (auto* controller = panelController()) controller->show();
    }));
}

// The menu hands back an entry's id as text, not its position, so the right entry is found even if
// the list has shifted since the menu was built. An id that does not parse, or whose entry is
// gone, pastes nothing.
void AppDelegate::pasteFromMenu(const MenuObject& representedObject) {
    if (representedObject.type != MenuObject::Type::uuid) return;
    const auto id = Uuid::parse(representedObject.value);
    if (!id) return;
    const auto& items = store_.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const ClipItem& item) { return item.id == *id; });
    if (found == items.end()) return;
    // A copy: pasting moves the entry within the list the reference points into.
    const ClipItem item = *found;
    Paster::paste(item, false, kMenuPasteDelay);
}

void AppDelegate::chooseHotKey(const MenuObject& representedObject) {
    if (representedObject.type != MenuObject::Type::string) return;
    const auto preset = HotKeyPreset::fromRawValue(representedObject.value);
    if (!preset) return;
    auto& hotKeys = HotKeyManager::shared();
    // The preset is saved only once it has been registered, so a refused choice never reaches the
    // defaults.
    if (hotKeys.registerHotKey(*preset)) {
        HotKeyPreset::setCurrent(services_.defaults, *preset);
        return;
    }
    // The defaults still hold the former preset here, so this asks for the earlier hot key again
    // before the alert is shown.
    hotKeys.registerHotKey(HotKeyPreset::current(services_.defaults));
    services_.alerts.bringAppToFront();
    services_.alerts.runModal(std::string(preset->title()) + " 단축키를 쓸 수 없어요", "다른 앱이 이미 사용 중일 수 있어요.", {});
}

// The tag is the limit itself, as limitEntry() set it: choosing "500개" stores 500. It is stored
// before trim(), which is handed no limit.
void AppDelegate::chooseMaxItems(std::int64_t tag) {
    services_.defaults.setInteger(ClipboardStore::kMaxItemsKey, tag);
    store_.trim();
    store_.scheduleSave();
}

void AppDelegate::toggleLogin() {
    auto& login = services_.loginItem;
    // The status is asked for at the moment of the click, not taken from the menu's check mark.
    // Any status other than enabled leads to registering.
    const auto error =
        login.status() == LoginItemStatus::enabled ? login.unregisterItem() : login.registerItem();
    if (!error) return;
    services_.alerts.bringAppToFront();
    services_.alerts.showError(*error);
}

void AppDelegate::toggleFinderPaste() {
    services_.defaults.setBool(FinderImagePaster::kEnabledKey, !FinderImagePaster::shared().isEnabled());
}

void AppDelegate::grantAccessibility() {
    services_.accessibility.prompt();
    Paster::openAccessibilitySettings();
}

void AppDelegate::openDataFolder() { (void)services_.workspace.open(store_.baseDir().string()); }

void AppDelegate::clearHistory() {
    services_.alerts.bringAppToFront();
    const int answer = services_.alerts.runModal("클립보드 기록을 지울까요?",
                                                 "고정한 항목은 남겨 두고 나머지를 모두 지웁니다. 되돌릴 수 없어요.",
                                                 {"지우기", "취소"});
    // "지우기" comes first in the button list above, so the first button means erase; swapping the
    // two would make cancelling clear the history.
    if (answer == Alerts::kFirstButton) store_.clearUnpinned();
}

}  // namespace quillbin

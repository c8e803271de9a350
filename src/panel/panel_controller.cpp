/*
 * Turns keys, clicks and show or hide requests into changes of the query, the highlight and the
 * history. Work on the highlighted row asks visibleItems() for fresh rows and checks the index
 * against them, since the history can change between calls. show() remembers the frontmost
 * application and hide() gives the focus back to it. A paste hides the panel first and then hands
 * the entry to the paste service with a delay.
 */
#include "panel/panel_controller.h"

#include <algorithm>
#include <utility>

#include "panel/panel_keys.h"
#include "panel/placement.h"
#include "text/unicode.h"

namespace quillbin {

using namespace panel_keys;

PanelController::PanelController(PanelServices services)
    : services_(std::move(services)), filter_(services_.locale) {}

void PanelController::setQuery(std::string value) {
    // Compared before the move below overwrites query_. A composed and a decomposed "é" count as
    // equal: the highlight stays, but the new bytes are stored and observers are told.
    const bool changed = !text::canonicallyEqual(query_, value);
    query_ = std::move(value);
    if (changed) selection_ = 0;
    notify();
}

void PanelController::setSelection(std::int64_t value) {
    if (selection_ == value) return;
    selection_ = value;
    notify();
}

std::vector<const ClipItem*> PanelController::visibleItems() {
    return filter_.rows(services_.history.items(), query_);
}

bool PanelController::handleKey(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    const bool command = (modifierFlags & kCommandFlag) != 0;
    const bool shift = (modifierFlags & kShiftFlag) != 0;
    switch (keyCode) {
        case kP:
            // Without Command, P, Delete and W are left to the search field as ordinary typing.
            if (!command) return false;
            togglePinSelected();
            return true;
        case kReturn:
        case kKeypadEnter:
            pasteSelected(shift);
            return true;
        case kDelete:
            if (!command) return false;
            deleteSelected();
            return true;
        case kEscape:
            // Escape works in two steps: the first press clears a search, the next one closes the
            // panel.
            if (!query_.empty()) {
                setQuery("");
            } else {
                hide();
            }
            return true;
        case kPageUp:
            moveSelection(-8);
            return true;
        case kPageDown:
            moveSelection(8);
            return true;
        case kDownArrow:
            moveSelection(1);
            return true;
        case kUpArrow:
            moveSelection(-1);
            return true;
        case kW:
            if (!command) return false;
            hide();
            return true;
        default:
            break;
    }
    if (!command) return false;
    const auto row = digitRow(keyCode);
    if (!row) return false;
    // The key counts as used even when the row does not exist: Command+5 with three rows pastes
    // nothing and does not reach the search field.
    directPaste(static_cast<std::size_t>(*row), shift);
    return true;
}

void PanelController::directPaste(std::size_t row, bool plainText) {
    const auto items = visibleItems();
    if (row >= items.size()) return;
    paste(*items[row], plainText);
}

void PanelController::pasteSelected(bool plainText) {
    const auto items = visibleItems();
    if (selection_ < 0 || selection_ >= static_cast<std::int64_t>(items.size())) return;
    paste(*items[static_cast<std::size_t>(selection_)], plainText);
}

void PanelController::moveSelection(std::int64_t delta) {
    const auto n = static_cast<std::int64_t>(visibleItems().size());
    if (n == 0) return;
    const std::int64_t target = selection_ + delta;
    // Clamps at both ends instead of wrapping: with 5 rows and the highlight on 3, Page Down aims
    // at 11 and lands on 4. A highlight left beyond a shrunken list comes back into range the same
    // way.
    setSelection(target <= 0 ? 0 : std::min(target, n - 1));
}

void PanelController::deleteSelected() {
    const auto items = visibleItems();
    if (selection_ < 0 || selection_ >= static_cast<std::int64_t>(items.size())) return;
    // Copied out because the row pointers are no longer valid once the history changes.
    const Uuid id = items[static_cast<std::size_t>(selection_)]->id;
    services_.history.deleteItem(id);
    const auto n = static_cast<std::int64_t>(visibleItems().size());
    // The index stays, so the highlight falls on the row after the deleted one. Deleting row 3 of
    // four leaves n = 3 and moves it to 2; an emptied list gives 0.
    setSelection(std::min(selection_, std::max<std::int64_t>(n - 1, 0)));
}

void PanelController::togglePinSelected() {
    const auto items = visibleItems();
    if (selection_ < 0 || selection_ >= static_cast<std::int64_t>(items.size())) return;
    const Uuid id = items[static_cast<std::size_t>(selection_)]->id;
    services_.history.togglePin(id);
    const auto after = visibleItems();
    // Pinning moves the entry to another group, so it is looked up by id and the highlight follows
    // it to its new row.
    const auto it = std::find_if(after.begin(), after.end(), [&](const ClipItem* item) { return item->id == id; });
    if (it != after.end()) setSelection(it - after.begin());
}

void PanelController::paste(ClipItem item, bool plainText) {
    // The focus has to be on its way back before the delayed keystroke is typed, or the keystroke
    // would go to the panel.
    hide();
    if (services_.paste) services_.paste(item, plainText, kPasteDelay);
}

void PanelController::hide() {
    services_.window.hide();
    handBackFocus();
}

void PanelController::handBackFocus() {
    // When this program is no longer active, the focus is already elsewhere and is left there.
    if (services_.application.isActive() && previousApp_) {
        services_.application.hide();
        services_.application.activate(*previousApp_);
    }
}

void PanelController::perform(RowAction action, ClipItem item) {
    switch (action) {
        case RowAction::paste:
            paste(std::move(item), false);
            break;
        case RowAction::pastePlainText:
            paste(std::move(item), true);
            break;
        case RowAction::copyOnly:
            (void)services_.history.copyToPasteboard(item, false);
            break;
        case RowAction::togglePin:
            services_.history.togglePin(item.id);
            break;
        case RowAction::deleteItem:
            services_.history.deleteItem(item.id);
            break;
    }
}

void PanelController::show() {
    auto frontmost = services_.workspace.frontmostApplication();
    // With the panel already up, this program itself is in front; the
    // application to paste into is still the one remembered before.
    const bool isSelf = frontmost && frontmost->pid != 0 &&
                        frontmost->pid == services_.application.processId();
    // With no frontmost application this also clears the remembered one, so hide() does not
    // activate an application from an earlier opening.
    if (!isSelf) previousApp_ = std::move(frontmost);
    setQuery("");
    // Needed besides setQuery(""), which leaves the highlight alone when the query was already
    // empty.
    setSelection(0);
    positionNearMouse();
    services_.window.showAsKey();
    ++focusToken_;
    notify();
}

void PanelController::positionNearMouse() {
    const auto origin = quillbin::positionNearMouse(services_.screens.screens(), services_.screens.mainScreen(),
                                                    services_.screens.mouseLocation(),
                                                    services_.window.frame().size);
    // Without a screen the window keeps its position and is still shown.
    if (origin) services_.window.setFrameOrigin(*origin);
}

}  // namespace quillbin

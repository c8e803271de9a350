#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "panel/history_source.h"
#include "panel/history_filter.h"
#include "platform/application.h"
#include "platform/main_queue.h"
#include "platform/panel_window.h"
#include "platform/screens.h"
#include "platform/workspace.h"
#include "store/clip_item.h"

namespace quillbin {

// Puts an entry on the clipboard and types the paste keystroke `delay` later.
using PasteFunction = std::function<void(const ClipItem& item, bool plainText, Seconds delay)>;

struct PanelServices {
    HistorySource& history;
    PanelWindow& window;
    Screens& screens;
    Application& application;
    Workspace& workspace;
    PasteFunction paste;
    std::string locale;  // ICU locale id the search folds case in
};

// What a row's click or context menu asks for.
enum class RowAction { paste, pastePlainText, copyOnly, togglePin, deleteItem };

// The history panel's model and keyboard logic: the search text, the highlighted
// row, what each key does, and opening and closing the panel.
class PanelController {
public:
    static constexpr Seconds kPasteDelay{0.1};

    explicit PanelController(PanelServices services);
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    const std::string& query() const { return query_; }
    // A canonically different text also puts the highlight back on row 0.
    void setQuery(std::string value);
    // Index into visibleItems(); not kept in range when the history changes.
    std::int64_t selection() const { return selection_; }
    void setSelection(std::int64_t value);
    // Grows by one on every show(); the view focuses the search field on a change.
    std::int64_t focusToken() const { return focusToken_; }

    // Told after each change of query, selection or focusToken.
    [[nodiscard]] Cancellable observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

    // The rows, recomputed on each call: pinned entries first, then the search.
    // The pointers are valid until the history changes.
    std::vector<const ClipItem*> visibleItems();

    // A key-down in the panel (Apple virtual key code and modifier flags); true
    // when the panel used it, false to let the search field have it.
    bool handleKey(std::uint16_t keyCode, std::uint64_t modifierFlags);

    void pasteSelected(bool plainText);
    void moveSelection(std::int64_t delta);
    void deleteSelected();
    void togglePinSelected();

    // Hides the panel, gives the focus back to the application that was in
    // front, and pastes the entry there.
    void paste(ClipItem item, bool plainText);
    // A row's click or context-menu entry; none of them moves the highlight.
    void perform(RowAction action, ClipItem item);

    void show();
    // Closes the panel and gives the keyboard focus back to the application
    // that was in front before it, so that the hidden panel is never left as
    // the active window.
    void hide();
    bool isVisible() const { return services_.window.isVisible(); }
    // The panel lost the keyboard focus: the focus is where the user put it,
    // so the panel only closes.
    void windowDidResignKey() { services_.window.hide(); }

    HistorySource& history() { return services_.history; }

private:
    void notify() { observers_.notify(); }
    void directPaste(std::size_t row, bool plainText);
    void positionNearMouse();
    void handBackFocus();

    PanelServices services_;
    std::string query_;
    std::int64_t selection_ = 0;
    std::int64_t focusToken_ = 0;
    std::optional<RunningApplication> previousApp_;
    HistoryFilter filter_;
    ObserverList observers_;
};

}  // namespace quillbin

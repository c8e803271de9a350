/*
 * Builds the history panel by connecting a controller, its window and the list view. Keys and loss
 * of focus go from the window to the controller, whose services refer back to members of this
 * host. Those members are therefore declared before controller_ and outlive it.
 */
#include "desktop/qt_panel_host.h"

#include "desktop/panel/history_view.h"
#include "desktop/test_hooks.h"
#include "hotkeys/paster.h"

namespace quillbin::desktop {

QtPanelHost::QtPanelHost(ClipboardStore& store, MainQueue& queue, Workspace& workspace, std::string locale)
    : history_(store), locale_(std::move(locale)) {
    controller_ = std::make_unique<PanelController>(PanelServices{
        history_, window_, screens_, application_, workspace,
        [](const ClipItem& item, bool plainText, Seconds delay) { Paster::paste(item, plainText, delay.count()); },
        locale_});
    PanelController& panel = *controller_;
    window_.setKeyHandler([&panel](std::uint16_t key, std::uint64_t flags) { return panel.handleKey(key, flags); });
    window_.setResignKeyHandler([&panel] { panel.windowDidResignKey(); });
    // The view is built only when the window is first shown; until then view_ stays null, which
    // the destructor's delete accepts.
    window_.setContentWhenFirstShown([this, &panel, &queue] {
        view_ = new HistoryView(panel, queue, locale_);
        return view_;
    });
    queryReport_ = reportPanelQueries(panel);
}

QtPanelHost::~QtPanelHost() {
    // The view observes the controller, which goes before the window.
    delete view_;
}

}  // namespace quillbin::desktop

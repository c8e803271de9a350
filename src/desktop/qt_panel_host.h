#pragma once

#include <memory>
#include <string>

#include "desktop/panel/history_panel.h"
#include "desktop/panel/qt_application.h"
#include "desktop/panel/qt_screens.h"
#include "panel/store_history_source.h"
#include "platform/main_queue.h"
#include "platform/workspace.h"
#include "platform/panel_host.h"

namespace quillbin::desktop {

class HistoryView;

// The history panel on Qt: the controller over the store, its frameless window
// and the search-and-list content, wired together.
class QtPanelHost final : public PanelHost {
public:
    QtPanelHost(ClipboardStore& store, MainQueue& queue, Workspace& workspace, std::string locale);
    ~QtPanelHost() override;

    PanelController& controller() override { return *controller_; }
    HistoryPanel& window() { return window_; }

private:
    QtScreens screens_;
    QtApplication application_;
    HistoryPanel window_;
    StoreHistorySource history_;
    std::string locale_;
    std::unique_ptr<PanelController> controller_;
    HistoryView* view_ = nullptr;  // owned by window_
    Cancellable queryReport_;
};

}  // namespace quillbin::desktop

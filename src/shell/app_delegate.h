#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/lifetime.h"
#include "platform/accessibility.h"
#include "platform/alerts.h"
#include "platform/app_lifecycle.h"
#include "platform/login_item.h"
#include "platform/main_queue.h"
#include "platform/menu_model.h"
#include "platform/status_item.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "platform/panel_host.h"
#include "store/clipboard_store.h"

namespace quillbin {

// The services the application shell reaches the system through; owned by the
// composition root.
struct AppServices {
    MainQueue& queue;
    UserDefaults& defaults;
    Accessibility& accessibility;
    Alerts& alerts;
    Workspace& workspace;
    StatusBar& statusBar;
    LoginItem& loginItem;
    AppLifecycle& lifecycle;
    // Makes the history panel over the store, at launch.
    std::function<std::unique_ptr<PanelHost>(ClipboardStore&)> makePanel;
};

// The application shell: wires the subsystems together at launch, owns the
// status icon with its menu, runs the menu's commands and saves at quit.
// Callbacks it hands out hold it weakly: after it is gone they do nothing.
class AppDelegate {
public:
    // Takes ClipboardStore::shared(), which has loaded the history already.
    explicit AppDelegate(AppServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // The status menu as it is to be shown now, built from the current state.
    MenuModel menuNeedsUpdate() const;
    // Runs the command of the entry the user chose.
    void perform(const MenuChoice& choice);

    // The menu's commands.
    void openPanel();
    void pasteFromMenu(const MenuObject& representedObject);
    void chooseHotKey(const MenuObject& representedObject);
    void chooseMaxItems(std::int64_t tag);
    void toggleLogin();
    void toggleFinderPaste();
    void grantAccessibility();
    void openDataFolder();
    void clearHistory();

    // Absent until launch.
    PanelController* panelController() const { return panel_ ? &panel_->controller() : nullptr; }

private:
    void updateStatusIcon(bool trusted);
    void hotKeyPressed();
    void registerLoginItemOnFirstLaunch();

    AppServices services_;
    std::unique_ptr<StatusItem> statusItem_;
    ClipboardStore& store_;
    std::unique_ptr<PanelHost> panel_;
    Cancellable menuAttachment_;
    Lifetime lifetime_;  // callbacks handed out do nothing once the delegate is gone
};

}  // namespace quillbin

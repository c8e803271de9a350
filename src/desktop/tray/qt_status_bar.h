#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/status_item.h"

namespace quillbin::desktop {

// The status item as a tray icon (a StatusNotifierItem where the desktop has a
// watcher for them, else an XEmbed icon), with its menu rebuilt from the
// provider each time it is about to show. A left click opens the menu too.
class QtStatusItem final : public StatusItem {
public:
    // `dumpMenus`: print each shown menu, read back from its actions, to stderr
    // (a hook for the end-to-end tests).
    explicit QtStatusItem(bool dumpMenus);
    ~QtStatusItem() override;

    void setImage(const StatusImage& image) override;
    void setAppearance(const StatusAppearance& appearance) override;
    Cancellable attachMenu(MenuProvider provider, ChoiceHandler onChoice) override;
    // A menu of fixed entries that run nothing, until attachMenu replaces it.
    void showFixedMenu(MenuModel model);

    QSystemTrayIcon& trayIcon() { return tray_; }
    QMenu& menu() { return menu_; }

private:
    struct Callbacks;
    class ShowWatcher;

    void refreshIcon();
    void rebuildMenu();

    QSystemTrayIcon tray_;
    QMenu menu_;
    QIcon symbol_;
    std::optional<StatusMark> mark_;
    std::shared_ptr<Callbacks> callbacks_;
    std::unique_ptr<ShowWatcher> showWatcher_;
};

class QtStatusBar final : public StatusBar {
public:
    explicit QtStatusBar(bool dumpMenus = false) : dumpMenus_(dumpMenus) {}

    // The first item made is the one shown early, if there is one.
    std::unique_ptr<StatusItem> addStatusItem() override;
    bool itemsShown() override;

    // Shows the icon at once, with `menu` until the program has started: the
    // first addStatusItem() takes this item over (no second icon docks).
    // Returns once the tray has taken the icon in, or after `wait` at most,
    // handling only the events that come meanwhile.
    void showEarly(const StatusImage& image, const StatusAppearance& appearance, MenuModel menu,
                   std::chrono::milliseconds wait);

    // Told about each item made (the composition root reports readiness with it).
    std::function<void(QtStatusItem&)> onItemAdded;

private:
    bool dumpMenus_;
    std::unique_ptr<QtStatusItem> early_;
};

}  // namespace quillbin::desktop

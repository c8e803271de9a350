#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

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

    std::unique_ptr<StatusItem> addStatusItem() override;

    // Told about each item made (the composition root reports readiness with it).
    std::function<void(QtStatusItem&)> onItemAdded;

private:
    bool dumpMenus_;
};

}  // namespace quillbin::desktop

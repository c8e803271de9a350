/*
 * Puts the status item in the system tray and connects its menu to whoever supplies the entries.
 * Each time the menu is about to show, the current provider is asked for a model and renderMenu()
 * rebuilds the menu from it; a choice goes back through the current choice handler. Both functions
 * sit in one shared Callbacks object that others hold weakly, so a late choice or cancellation
 * finds nothing once the item is gone. The bar can show an item early with fixed entries and hand
 * that same item to the first addStatusItem().
 */
#include "desktop/tray/qt_status_bar.h"

#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <iostream>

#include "desktop/tray/menu_renderer.h"
#include "desktop/tray/tray_icon.h"
#include "desktop/tray/tray_readiness.h"

namespace quillbin::desktop {

struct QtStatusItem::Callbacks {
    MenuProvider provider;
    ChoiceHandler onChoice;
};

// Prints a menu once it is on screen, where its entries have their places.
class QtStatusItem::ShowWatcher final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(watched)) {
                // Deferred to the next turn of the event loop. The menu is the timer's context, so
                // the call is dropped if the menu is deleted first.
                QTimer::singleShot(0, menu, [menu] {
                    QJsonObject shown{{QStringLiteral("title"), menu->title()},
                                      {QStringLiteral("entries"), describeMenu(*menu, true)}};
                    std::cerr << "test-hook: menu shown "
                              << QJsonDocument(shown).toJson(QJsonDocument::Compact).toStdString() << std::endl;
                });
            }
        }
        return false;
    }
    void watch(QMenu& menu) {
        menu.installEventFilter(this);
        for (QMenu* submenu : menu.findChildren<QMenu*>()) submenu->installEventFilter(this);
    }
};

QtStatusItem::QtStatusItem(bool dumpMenus) : callbacks_(std::make_shared<Callbacks>()) {
    if (dumpMenus) showWatcher_ = std::make_unique<ShowWatcher>();
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { rebuildMenu(); });
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &menu_, [this](QSystemTrayIcon::ActivationReason reason) {
        // The context reason already opens the menu; a plain click should too.
        if (reason == QSystemTrayIcon::Trigger && callbacks_->provider) menu_.popup(QCursor::pos());
    });
}

// `menu_` is declared after `tray_` and so is destroyed first; the tray must let go of it before
// that.
QtStatusItem::~QtStatusItem() {
    tray_.setContextMenu(nullptr);
    tray_.hide();
}

void QtStatusItem::setImage(const StatusImage& image) {
    symbol_ = statusSymbol(image);
    refreshIcon();
}

void QtStatusItem::setAppearance(const StatusAppearance& appearance) {
    mark_ = appearance.mark;
    tray_.setToolTip(QString::fromStdString(appearance.toolTip));
    refreshIcon();
}

void QtStatusItem::refreshIcon() {
    // The `desktop::` is needed: a bare trayIcon would find the member function of that name. The
    // tray is shown only after it has an icon, so the first setImage() or setAppearance() makes it
    // appear.
    tray_.setIcon(desktop::trayIcon(symbol_, mark_));
    if (!tray_.isVisible()) tray_.show();
}

Cancellable QtStatusItem::attachMenu(MenuProvider provider, ChoiceHandler onChoice) {
    callbacks_->provider = std::move(provider);
    callbacks_->onChoice = std::move(onChoice);
    tray_.setContextMenu(&menu_);
    std::weak_ptr<Callbacks> weak = callbacks_;
    // Cancelling empties the callbacks but leaves the menu attached; the next rebuild then gets an
    // empty model and clears the entries.
    return Cancellable([weak] {
        if (auto callbacks = weak.lock()) *callbacks = {};
    });
}

void QtStatusItem::rebuildMenu() {
    const MenuModel model = callbacks_->provider ? callbacks_->provider() : MenuModel{};
    std::weak_ptr<Callbacks> weak = callbacks_;
    // The handler is looked up when an entry is chosen, not when the menu is built. The local
    // shared pointer keeps the callbacks alive for the length of the call.
    renderMenu(menu_, model, [weak](const MenuChoice& choice) {
        auto callbacks = weak.lock();
        if (callbacks && callbacks->onChoice) callbacks->onChoice(choice);
    });
    // This runs in aboutToShow, ahead of the Show event, so the watcher catches this very showing.
    // It is repeated after each rebuild because the submenus are new objects.
    if (showWatcher_) showWatcher_->watch(menu_);
}

void QtStatusItem::showFixedMenu(MenuModel model) {
    callbacks_->provider = [model = std::move(model)] { return model; };
    callbacks_->onChoice = {};
    tray_.setContextMenu(&menu_);
}

std::unique_ptr<StatusItem> QtStatusBar::addStatusItem() {
    // The move leaves `early_` null, so the next call makes a new item. onItemAdded is not called
    // here, as showEarly() has already done so for this item.
    if (early_) return std::move(early_);
    auto item = std::make_unique<QtStatusItem>(dumpMenus_);
    if (onItemAdded) onItemAdded(*item);
    return item;
}

// Qt asks the X server for an XEmbed tray and the session bus for a
// StatusNotifierItem host.
bool QtStatusBar::itemsShown() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtStatusBar::showEarly(const StatusImage& image, const StatusAppearance& appearance, MenuModel menu,
                            std::chrono::milliseconds wait) {
    if (early_) return;
    early_ = std::make_unique<QtStatusItem>(dumpMenus_);
    // Told before the icon is set and shown, so that the observer is in place first.
    if (onItemAdded) onItemAdded(*early_);
    early_->setImage(image);
    early_->setAppearance(appearance);
    early_->showFixedMenu(std::move(menu));
    // With no tray there is nothing to wait for, but the item is kept for addStatusItem().
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // The icon's requests reach the tray, and its answer is drawn, before the
    // rest of the start-up holds the main thread.
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    // The answer may come after `wait` has run out and the loop has left the stack; the QPointer
    // is null by then and the call does nothing.
    whenTrayIconShown(early_->trayIcon(), [loop = QPointer<QEventLoop>(&loop)](const std::optional<QRect>&) {
        if (loop) loop->quit();
    });
    // Clicks and key presses are held back, not lost: they are delivered once an event loop runs
    // without this flag.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace quillbin::desktop

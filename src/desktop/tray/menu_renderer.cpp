/*
 * Builds a QMenu from a MenuModel and can read one back as JSON. renderMenu() empties the menu,
 * lets fill() add the entries recursively, and then puts one key filter on the menu and every
 * submenu. Each submenu is a QObject child of the menu that holds it; clearing, key handling and
 * filter installation all depend on that parentage. A chosen entry reaches the caller through a
 * copied handler and choice, so the model need not outlive the call.
 */
#include "desktop/tray/menu_renderer.h"

#include <QAction>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include <vector>

#include "desktop/panel/thumbnail_cache.h"

namespace quillbin::desktop {

namespace {

// Runs an entry whose shortcut is pressed while a menu is open: an open popup
// menu takes every key press, so the application's shortcuts never see them.
class ShortcutKeys final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Plain and Shift-only presses stay with the menu, which uses them for moving about and
        // picking entries.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier) return false;
        const QKeySequence pressed(key->keyCombination());
        // The open menu and the menus it hangs from, innermost first.
        std::vector<QMenu*> chain;
        for (QObject* o = watched; o; o = o->parent()) {
            if (auto* menu = qobject_cast<QMenu*>(o)) chain.push_back(menu);
        }
        // Innermost first, so when two entries share a shortcut the one in the open submenu wins
        // over the one in its parent.
        for (QMenu* menu : chain) {
            for (QAction* action : menu->actions()) {
                if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                    // The whole chain closes before the command runs. Nothing in the menus is
                    // touched after trigger(), because the command may rebuild them and delete
                    // this action.
                    for (QMenu* open : chain) open->hide();
                    action->trigger();
                    return true;
                }
            }
        }
        return false;
    }
};

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The picture scaled to the entry's size, from the thumbnails the panel keeps;
// one still being decoded is set on the action when it is ready.
void setEntryIcon(QAction* action, const MenuImage& image) {
    // At least one pixel each way: a width of 0.3 rounds to 0 and becomes 1.
    const QSize size(std::max(1, qRound(image.width)), std::max(1, qRound(image.height)));
    const QString path = fromUtf8(image.path);
    const auto iconOf = [size](const QImage& thumbnail) {
        return QIcon(QPixmap::fromImage(thumbnail.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    };
    // A null image means there is no picture yet, and the entry starts without an icon. The
    // callback is given no image, so it asks the cache again, and a picture that is still null
    // leaves the entry as it was.
    const QImage thumbnail = ThumbnailCache::shared().thumbnail(path, action, [action, path, iconOf] {
        const QImage ready = ThumbnailCache::shared().thumbnail(path);
        if (!ready.isNull()) action->setIcon(iconOf(ready));
    });
    if (!thumbnail.isNull()) action->setIcon(iconOf(thumbnail));
}

// "v" becomes Ctrl+V. The upper case is only how the key is written and does not add Shift.
QKeySequence shortcut(const std::string& keyEquivalent) {
    if (keyEquivalent.empty()) return {};
    // The platform's command modifier is Ctrl here.
    return QKeySequence(QStringLiteral("Ctrl+") + fromUtf8(keyEquivalent).toUpper());
}

void fill(QMenu& menu, const MenuModel& model, const MenuChoiceHandler& onChoice) {
    menu.setToolTipsVisible(true);
    for (const auto& entry : model) {
        if (entry.isSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!entry.submenu.empty()) {
            // The parent is the enclosing menu, since addMenu() does not take ownership of a QMenu
            // passed to it.
            auto* submenu = new QMenu(actionText(entry.title), &menu);
            fill(*submenu, entry.submenu, onChoice);
            action = menu.addMenu(submenu);
        } else {
            action = menu.addAction(actionText(entry.title));
        }
        action->setEnabled(entry.enabled);
        // Only a checked entry is made checkable, so the others show no empty check box.
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!entry.toolTip.empty()) action->setToolTip(fromUtf8(entry.toolTip));
        if (entry.image) setEntryIcon(action, *entry.image);
        // Set explicitly for each entry, which overrides the application-wide setting for icons in
        // menus.
        action->setIconVisibleInMenu(bool(entry.image));
        if (!entry.keyEquivalent.empty()) {
            action->setShortcut(shortcut(entry.keyEquivalent));
            // Some platforms hide shortcuts in context menus unless the action asks for them.
            action->setShortcutVisibleInContextMenu(true);
        }
        // An entry with no action is left unconnected, so choosing it calls nothing.
        if (entry.action != MenuAction::none) {
            const MenuChoice choice{entry.action, entry.representedObject, entry.tag};
            QObject::connect(action, &QAction::triggered, &menu, [onChoice, choice] {
                // Copies: the command may rebuild the menu, deleting this action.
                const auto handler = onChoice;
                const auto chosen = choice;
                if (handler) handler(chosen);
            });
        }
    }
}

}  // namespace

// "Q&A<tab>log" comes out as "Q&&A log", which the menu draws as "Q&A log".
QString actionText(const std::string& title) {
    QString text = fromUtf8(title);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

void renderMenu(QMenu& menu, const MenuModel& model, const MenuChoiceHandler& onChoice) {
    menu.clear();
    // clear() removes the actions but not the submenu objects, which would pile up with each
    // rebuild. They have to go before fill() adds the new ones, and deleting the direct children
    // takes the nested ones along.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
    fill(menu, model, onChoice);
    // Found by name: the filter has no meta-object of its own for findChild to tell it by.
    static const QString kName = QStringLiteral("quillbin-shortcut-keys");
    QObject* keys = menu.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    if (!keys) {
        keys = new ShortcutKeys(&menu);
        keys->setObjectName(kName);
    }
    // The filter object outlives a rebuild, and installing it again on the same menu does not make
    // it run twice. The submenus are new each time and need it afresh, at every depth.
    menu.installEventFilter(keys);
    for (QMenu* submenu : menu.findChildren<QMenu*>()) submenu->installEventFilter(keys);
}

QJsonArray describeMenu(const QMenu& menu, bool withGeometry) {
    QJsonArray entries;
    for (QAction* action : menu.actions()) {
        QJsonObject entry;
        if (action->isSeparator()) {
            entry[QStringLiteral("separator")] = true;
            entries.append(entry);
            continue;
        }
        QString text = action->text();
        // Undoes the doubling done by actionText(); a tab that became a space stays a space.
        text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        entry[QStringLiteral("title")] = text;
        entry[QStringLiteral("enabled")] = action->isEnabled();
        entry[QStringLiteral("checked")] = action->isCheckable() && action->isChecked();
        // Qt falls back to the action's text when no tooltip was set, so this is not empty for
        // such an entry.
        entry[QStringLiteral("toolTip")] = action->toolTip();
        if (!action->icon().isNull()) {
            // An icon that lists no sizes yields an invalid QSize, reported as [-1, -1].
            const QSize size = action->icon().availableSizes().value(0);
            entry[QStringLiteral("icon")] = QJsonArray{size.width(), size.height()};
        }
        if (!action->shortcut().isEmpty()) entry[QStringLiteral("shortcut")] = action->shortcut().toString();
        // Submenus are described without rectangles, as they need not be on screen when their
        // parent is.
        if (action->menu()) entry[QStringLiteral("submenu")] = describeMenu(*action->menu(), false);
        if (withGeometry) {
            // actionGeometry() is relative to the menu. With the menu at (100, 200), an entry at
            // (0, 24) sized 180 by 22 is reported as [100, 224, 180, 22].
            const QRect local = menu.actionGeometry(action);
            const QPoint global = menu.mapToGlobal(local.topLeft());
            entry[QStringLiteral("rect")] = QJsonArray{global.x(), global.y(), local.width(), local.height()};
        }
        entries.append(entry);
    }
    return entries;
}

}  // namespace quillbin::desktop

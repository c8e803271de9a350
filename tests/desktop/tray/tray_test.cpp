/*
 * Draws menu models into real Qt menus and tray pictures into images, then reads the results back.
 * Entries are built with a small helper and rendered, the resulting actions are inspected and
 * triggered, and the choices that reach the callback are collected in a vector. Opening a menu is
 * imitated by emitting aboutToShow, which makes the status item ask its provider for a fresh
 * model. The last tests follow a status item from the loading menu to an attached one and on to
 * cancelling.
 */
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QImage>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/tray/menu_renderer.h"
#include "desktop/tray/qt_status_bar.h"
#include "desktop/tray/tray_icon.h"
#include "shell/status_icon.h"
#include "shell/status_menu.h"

namespace {

using namespace quillbin;
using namespace quillbin::desktop;

// Every other field keeps its MenuEntry default, so a test sets only what it is about.
MenuEntry item(std::string title, MenuAction action) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.action = action;
    return entry;
}

// Positions in the result skip separators: the limits entry is fourth in the first test's model
// but has index 2 here. The pointers are borrowed from the menu, so take the list after the last
// render.
QList<QAction*> nonSeparators(const QMenu& menu) {
    QList<QAction*> out;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) out.append(action);
    }
    return out;
}

TEST(MenuRenderer, DrawsEachEntryAsTheModelSaysAndReportsChoices) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("picture.png");
    // The file is larger than the 18 by 9 asked for below, so the later size check cannot pass on
    // an unscaled picture.
    QImage(40, 20, QImage::Format_ARGB32).save(picture);

    MenuModel model;
    // Qt reads a single & as a mnemonic and a tab as the start of the shortcut column, so the
    // title tests that both are neutralised: && shows as one &, and the tab becomes a space.
    MenuEntry recent = item("Tom & Jerry\tcartoon", MenuAction::pasteFromMenu);
    recent.representedObject = MenuObject::uuid("0C6F3D1C-6E5E-4C8A-9B1E-3A1F2D4C5B6A");
    recent.toolTip = "the whole text";
    recent.image = MenuImage{picture.toStdString(), 18, 9};
    model.push_back(recent);
    MenuEntry placeholder = item("아직 복사한 항목이 없어요", MenuAction::none);
    placeholder.enabled = false;
    model.push_back(placeholder);
    model.push_back(MenuEntry::separator());
    MenuEntry limits = item("최대 보관 개수", MenuAction::none);
    for (int limit : {100, 300}) {
        MenuEntry choice = item(std::to_string(limit) + "개", MenuAction::chooseMaxItems);
        choice.tag = limit;
        choice.checked = limit == 300;
        limits.submenu.push_back(choice);
    }
    model.push_back(limits);
    MenuEntry quit = item("Quillbin 종료", MenuAction::terminate);
    quit.keyEquivalent = "q";
    model.push_back(quit);

    std::vector<MenuChoice> chosen;
    QMenu menu;
    // Drawing three times into the same menu shows that a render replaces the previous content;
    // leftovers would raise the counts checked next.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        renderMenu(menu, model, [&](const MenuChoice& choice) { chosen.push_back(choice); });
    }
    // findChildren walks the object tree, so an old submenu is counted even when no action points
    // to it any more.
    EXPECT_EQ(menu.findChildren<QMenu*>().size(), 1) << "submenus of earlier builds are gone";
    ASSERT_EQ(menu.actions().size(), 5);
    EXPECT_TRUE(menu.actions()[2]->isSeparator());
    EXPECT_TRUE(menu.toolTipsVisible());

    const auto actions = nonSeparators(menu);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Tom && Jerry cartoon"));
    EXPECT_EQ(actions[0]->toolTip(), QStringLiteral("the whole text"));
    // The picture is decoded off the main thread and set when it is ready.
    QDeadlineTimer deadline(10'000);
    while (actions[0]->icon().isNull() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Also stops the test when the ten seconds ran out without a picture.
    ASSERT_FALSE(actions[0]->icon().isNull());
    EXPECT_EQ(actions[0]->icon().availableSizes().value(0), QSize(18, 9));
    EXPECT_FALSE(actions[0]->isCheckable());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[1]->icon().isNull());
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* submenu = actions[2]->menu();
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(submenu->title(), QStringLiteral("최대 보관 개수"));
    const auto limitActions = submenu->actions();
    ASSERT_EQ(limitActions.size(), 2);
    EXPECT_FALSE(limitActions[0]->isChecked());
    EXPECT_TRUE(limitActions[1]->isCheckable() && limitActions[1]->isChecked());

    // Here the separator is counted, so the limits entry is at 3, not 2. The title is given as the
    // user reads it, with a single &.
    const QJsonArray described = describeMenu(menu, false);
    EXPECT_EQ(described[0].toObject()["title"].toString(), QStringLiteral("Tom & Jerry cartoon"));
    EXPECT_EQ(described[3].toObject()["submenu"].toArray()[1].toObject()["checked"].toBool(), true);

    actions[0]->trigger();
    limitActions[1]->trigger();
    actions[3]->trigger();
    actions[1]->trigger();  // disabled: nothing
    // Each choice carries the action, the represented object and the tag; an entry without a tag
    // reports 0.
    EXPECT_EQ(chosen, (std::vector<MenuChoice>{{MenuAction::pasteFromMenu, recent.representedObject, 0},
                                               {MenuAction::chooseMaxItems, {}, 300},
                                               {MenuAction::terminate, {}, 0}}));

    // An open menu takes the keys: Ctrl+Q there (or in its submenu) still quits; Q alone does not.
    chosen.clear();
    // Sends Q alone to the menu, Ctrl+Q to the submenu, then Q alone to the menu again.
    for (QMenu* target : {&menu, submenu, &menu}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, target == submenu ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QApplication::sendEvent(&menu, &ctrlQ);
    // One choice comes from the submenu and one from the menu; the two plain presses add nothing.
    EXPECT_EQ(chosen, (std::vector<MenuChoice>(2, {MenuAction::terminate, {}, 0})));

}

// Counts nearly opaque pixels within an orange range, so faint antialiased edges are left out.
// QRect's bottom and right are the last pixels inside, hence <=. The area must lie within the
// image.
int orangePixels(const QImage& image, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 230 && c.green() > 120 && c.green() < 175 && c.blue() < 40) ++count;
        }
    }
    return count;
}

TEST(TrayIcon, TheWarningMarkIsOrangeInTheLowerRightAndAbsentWhenTrusted) {
    const QIcon symbol = statusSymbol(statusImage());
    ASSERT_FALSE(symbol.isNull());
    EXPECT_TRUE(statusSymbol({"no.such.symbol", "", false}).isNull());
    for (int size : {22, 48}) {
        SCOPED_TRACE(size);
        const QImage plain = trayImage(symbol, statusAppearance(true).mark, size);
        const QImage marked = trayImage(symbol, statusAppearance(false).mark, size);
        const QRect all(0, 0, size, size);
        EXPECT_EQ(orangePixels(plain, all), 0);
        // The integer division gives 4 at size 22 and 23 at size 48, so at least 5 or 24 orange
        // pixels are needed in that quarter.
        EXPECT_GT(orangePixels(marked, QRect(size / 2, size / 2, size / 2, size / 2)), size * size / 100);
        EXPECT_EQ(orangePixels(marked, QRect(0, 0, size / 3, size / 3)), 0);
    }
}

TEST(QtStatusItem, BuildsTheMenuFromTheProviderEachTimeItOpensUntilDetached) {
    QtStatusItem status(false);
    int built = 0;
    std::vector<MenuChoice> chosen;
    auto attachment = status.attachMenu(
        [&] {
            ++built;
            // The title is the build number, so the text shows which call of the provider produced
            // the menu.
            return MenuModel{item(std::to_string(built), MenuAction::openPanel)};
        },
        [&](const MenuChoice& choice) { chosen.push_back(choice); });
    for (int opening = 1; opening <= 2; ++opening) {
        emit status.menu().aboutToShow();
        EXPECT_EQ(built, opening);
        ASSERT_EQ(status.menu().actions().size(), 1);
        EXPECT_EQ(status.menu().actions()[0]->text(), QString::number(opening));
    }
    status.menu().actions()[0]->trigger();
    EXPECT_EQ(chosen.size(), 1u);

    // The action already drawn stays in the menu, but triggering it no longer reaches the handler,
    // and opening no longer asks the provider.
    attachment.cancel();
    status.menu().actions()[0]->trigger();
    emit status.menu().aboutToShow();
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(built, 2);
}

// The icon shown at once, before the history is there, says "…"; the program's
// own status item is that same icon, not a second one.
TEST(QtStatusBar, TheEarlyIconSaysLoadingAndBecomesTheProgramsItem) {
    QtStatusBar bar;
    int made = 0;
    bar.onItemAdded = [&](QtStatusItem&) { ++made; };
    bar.showEarly(statusImage(), statusAppearance(true), loadingMenu(), std::chrono::milliseconds(50));
    // The early icon is announced through onItemAdded too, so handing it over must not raise the
    // count again.
    EXPECT_EQ(made, 1);
    auto early = bar.addStatusItem();
    EXPECT_EQ(made, 1) << "the early icon is handed over";
    auto& status = static_cast<QtStatusItem&>(*early);
    emit status.menu().aboutToShow();
    ASSERT_EQ(status.menu().actions().size(), 1);
    EXPECT_EQ(status.menu().actions()[0]->text(), QString::fromUtf8("…"));
    EXPECT_FALSE(status.menu().actions()[0]->isEnabled());

    // Attaching replaces the loading entry at the next opening. The handler is empty because no
    // entry is chosen here.
    auto attachment = status.attachMenu([] { return MenuModel{item("history", MenuAction::openPanel)}; }, {});
    emit status.menu().aboutToShow();
    ASSERT_EQ(status.menu().actions().size(), 1);
    EXPECT_EQ(status.menu().actions()[0]->text(), QString("history"));
    auto second = bar.addStatusItem();
    EXPECT_EQ(made, 2) << "only the first item is the early one";
}

}  // namespace

/*
 * Exercises the history panel's widgets with simulated input. In the fixture, keys sent to the
 * search field pass through the window's handler to a PanelController, which works on an in-memory
 * history; the view then shows the new state, and pastes are recorded instead of carried out. The
 * remaining tests check the hint line, key translation, thumbnail cache and screen coordinates on
 * their own. Input events are delivered directly, so their effects can be checked at once, while
 * layout, scrolling and decoding need the event loop to run first.
 */
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/panel/hint_line.h"
#include "desktop/panel/history_list_model.h"
#include "desktop/panel/history_panel.h"
#include "desktop/panel/history_view.h"
#include "desktop/panel/key_translation.h"
#include "desktop/panel/qt_screens.h"
#include "desktop/panel/thumbnail_cache.h"
#include "panel/panel_controller.h"
#include "platform/fake/fake_application.h"
#include "support/fake_history_source.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_screens.h"
#include "platform/fake/fake_workspace.h"

namespace quillbin::desktop {
namespace {

using ::testing::ElementsAre;

ClipItem entry(Kind kind, std::string text, bool pinned = false) {
    // Gives each entry its own id. The counter is shared by the whole program and wraps after 255,
    // so ids would repeat once a run makes more than 256 entries.
    static std::uint8_t counter = 0;
    ClipItem item;
    item.id.bytes[0] = ++counter;
    item.id.bytes[1] = 0xA5;
    item.kind = kind;
    item.text = std::move(text);
    item.pinned = pinned;
    item.date = TimePoint{std::chrono::seconds{1714555800 - 7200}};
    return item;
}

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // sendEvent() returns only after the event is handled and does not take it over, so the event
    // can live on the stack.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// The real window and view over an in-memory history.
class PanelWidgetTest : public ::testing::Test {
protected:
    PanelWidgetTest() {
        // The members are complete before this body runs, so the handlers can use the controller
        // although it is declared after the window.
        window.setKeyHandler([this](std::uint16_t key, std::uint64_t flags) { return controller.handleKey(key, flags); });
        window.setResignKeyHandler([this] { controller.windowDidResignKey(); });
        view = new HistoryView(controller, queue, "ko_KR");
        window.setContent(view);
    }
    void fill(const std::vector<std::string>& texts) {
        std::vector<ClipItem> items;
        for (const auto& text : texts) items.push_back(entry(Kind::text, text));
        history.set(std::move(items));
    }
    void open() {
        controller.show();
        // Lets pending layout and paint events run, so that row positions are real before a test
        // uses them.
        QApplication::processEvents();
    }
    bool showsEmptyState() const {
        // The list's parent must be the stack itself for this cast to be valid; the stack shows
        // either the list or the empty state.
        return static_cast<QStackedWidget*>(view->list()->parentWidget())->currentWidget() == view->emptyState();
    }

    fake::FakeMainQueue queue;
    fake::FakeHistorySource history;
    QtScreens screens;
    fake::FakeApplication application;
    fake::FakeWorkspace workspace;
    HistoryPanel window;
    std::vector<std::pair<std::string, bool>> pasted;
    // Must stay below the members it is built from, which are then ready before it and destroyed
    // after it.
    PanelController controller{PanelServices{
        history, window, screens, application, workspace,
        [this](const ClipItem& item, bool plainText, Seconds) { pasted.emplace_back(item.text, plainText); },
        "ko_KR"}};
    HistoryView* view = nullptr;
};

TEST_F(PanelWidgetTest, CountAndEmptyStatesFollowHistoryAndSearch) {
    open();
    EXPECT_TRUE(showsEmptyState());
    EXPECT_EQ(view->emptyStateLabel()->text(), QStringLiteral("복사한 항목이 여기에 쌓여요"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0개"));
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("검색"));

    std::vector<std::string> texts;
    // 3, 23 and 43 leave 3 when divided by 20, hence the three matches later.
    for (int i = 0; i < 50; ++i) texts.push_back(i % 20 == 3 ? "needle " + std::to_string(i) : "hay " + std::to_string(i));
    fill(texts);
    EXPECT_FALSE(showsEmptyState());
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("50개"));

    // The query is set on the controller, and the view must copy it into the search field as well.
    controller.setQuery("needle");
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("3개"));
    EXPECT_EQ(view->list()->model()->rowCount(), 3);
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("needle"));

    controller.setQuery("nothing like it");
    EXPECT_TRUE(showsEmptyState());
    EXPECT_EQ(view->emptyStateLabel()->text(), QStringLiteral("검색 결과가 없어요"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0개"));
}

TEST_F(PanelWidgetTest, KeysGoToTheControllerFirstAndTheRestToTheSearchField) {
    fill({"alpha", "beta", "gamma"});
    open();
    QLineEdit* field = view->searchField();
    // The controller takes Down; it has no use for "b", which goes on to the field as text. Only
    // "beta" contains it, and a new query puts the highlight back on the first row.
    pressKey(field, Qt::Key_Down);
    EXPECT_EQ(controller.selection(), 1);
    pressKey(field, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(field->text(), QStringLiteral("b"));
    EXPECT_EQ(controller.query(), "b");
    EXPECT_EQ(controller.selection(), 0);
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1개"));

    // Escape works in two steps: clear the query, then hide the panel.
    pressKey(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(window.isVisible());
    pressKey(field, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PanelWidgetTest, ReturnPastesTheHighlightAndHidesThePanel) {
    fill({"alpha", "beta"});
    open();
    pressKey(view->searchField(), Qt::Key_Down);
    // Shift asks for plain text, which is the true in the recorded pair.
    pressKey(view->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], (std::pair<std::string, bool>{"beta", true}));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PanelWidgetTest, ClickingARowPastesItWithoutMovingTheHighlight) {
    fill({"alpha", "beta", "gamma"});
    open();
    QListView* list = view->list();
    const QPoint center = list->visualRect(list->model()->index(2, 0)).center();
    // A list view gets its mouse events through its viewport, and visualRect() uses the viewport's
    // coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, center, list->viewport()->mapToGlobal(center), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, center, list->viewport()->mapToGlobal(center), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0], (std::pair<std::string, bool>{"gamma", false}));
    EXPECT_EQ(controller.selection(), 0);
}

TEST_F(PanelWidgetTest, ContextMenuEntriesByKindRunTheirCommands) {
    auto image = entry(Kind::image, "이미지 4×3", true);
    auto files = entry(Kind::files, "a.txt");
    history.set({entry(Kind::text, "hello"), image, files});
    open();
    auto titles = [&](int row) {
        // Made without a parent, so the unique pointer is the menu's only owner.
        std::unique_ptr<QMenu> menu(view->makeContextMenu(row, nullptr));
        std::vector<std::string> out;
        for (QAction* action : menu->actions()) out.push_back(action->isSeparator() ? "---" : action->text().toStdString());
        return out;
    };
    // Pinned entries come first: the image is row 0.
    EXPECT_THAT(titles(0), ElementsAre("붙여넣기", "복사만 하기", "---", "고정 해제", "삭제"));
    EXPECT_THAT(titles(1), ElementsAre("붙여넣기", "서식 없이 붙여넣기", "복사만 하기", "---", "고정", "삭제"));
    EXPECT_THAT(titles(2), ElementsAre("붙여넣기", "복사만 하기", "---", "고정", "삭제"));

    // Row 2 is the files entry, which has no plain-text paste, so copying is action 1. For the
    // text entry in row 1 it would be action 2.
    std::unique_ptr<QMenu> menu(view->makeContextMenu(2, nullptr));
    menu->actions()[1]->trigger();  // 복사만 하기
    ASSERT_EQ(history.copied.size(), 1u);
    EXPECT_EQ(history.copied[0].text, "a.txt");
    EXPECT_TRUE(window.isVisible());

    // Deleting row 0 keeps the highlight at index 1, which moves it from "hello" to "a.txt".
    controller.setSelection(1);
    std::unique_ptr<QMenu> deleteMenu(view->makeContextMenu(0, nullptr));
    deleteMenu->actions().back()->trigger();  // 삭제
    EXPECT_EQ(history.list.size(), 2u);
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2개"));
    EXPECT_EQ(controller.selection(), 1);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(PanelWidgetTest, TheHighlightStaysInViewAndShowingScrollsBackToTheTop) {
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back("entry " + std::to_string(i));
    fill(texts);
    open();
    QListView* list = view->list();
    for (int i = 0; i < 40; ++i) pressKey(view->searchField(), Qt::Key_Down);
    QApplication::processEvents();
    // visualRect() is relative to the viewport, so a row scrolled out of sight lies outside the
    // viewport's rectangle.
    const QRect highlighted = list->visualRect(list->model()->index(40, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(highlighted)) << highlighted.y();
    EXPECT_GT(list->verticalScrollBar()->value(), 0);

    window.hide();
    open();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(controller.selection(), 0);
}

TEST(HintLine, ShrinksToFourFifthsThenCutsWithAnEllipsis) {
    HintLine hint(QStringLiteral("↩ 붙여넣기   ⇧↩ 서식 없이   ⌘1–9 바로   ⌘P 고정   ⌘⌫ 삭제   esc 닫기"), 10.5);
    const int natural = hint.sizeHint().width();
    hint.resize(natural + 10, hint.sizeHint().height());
    EXPECT_DOUBLE_EQ(hint.shownFontScale(), 1.0);
    EXPECT_EQ(hint.shownText(), QStringLiteral("↩ 붙여넣기   ⇧↩ 서식 없이   ⌘1–9 바로   ⌘P 고정   ⌘⌫ 삭제   esc 닫기"));

    // At nine tenths of the natural width, shrinking alone is enough and the text stays whole.
    hint.resize(natural * 9 / 10, hint.height());
    EXPECT_LT(hint.shownFontScale(), 1.0);
    EXPECT_GE(hint.shownFontScale(), 0.8);
    EXPECT_FALSE(hint.shownText().endsWith(QChar(0x2026)));

    // Half the width is less than the smallest scale of 0.8 can fit, so the text is cut as well.
    hint.resize(natural / 2, hint.height());
    EXPECT_DOUBLE_EQ(hint.shownFontScale(), 0.8);
    EXPECT_TRUE(hint.shownText().endsWith(QChar(0x2026)));
}

// Control and Meta both give 0x100000 and Shift gives 0x20000; the keypad flag is not passed on.
// Digits follow the scan code, so Shift-2 is still key 19 although Qt reports "@", and fall back
// on Qt's key when the scan code is 0. A key without a code, such as A, becomes kUnmappedKey but
// keeps its flags.
TEST(KeyTranslation, QtKeysBecomeThePanelsKeyCodes) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        std::uint16_t code;
        std::uint64_t flags;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 36, 36, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 104, 76, 0},
        {Qt::Key_Backspace, Qt::ControlModifier, 22, 51, 0x100000},
        {Qt::Key_P, Qt::MetaModifier, 33, 35, 0x100000},
        {Qt::Key_W, Qt::ControlModifier, 25, 13, 0x100000},
        {Qt::Key_Escape, Qt::ShiftModifier, 9, 53, 0x20000},
        {Qt::Key_Down, Qt::NoModifier, 116, 125, 0},
        {Qt::Key_PageUp, Qt::NoModifier, 112, 116, 0},
        {Qt::Key_1, Qt::ControlModifier, 10, 18, 0x100000},
        {Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, 11, 19, 0x120000},  // Shift-2
        {Qt::Key_9, Qt::ControlModifier, 0, 25, 0x100000},                       // no scan code offscreen
        {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, 87, 83, 0x100000},  // keypad 1
        {Qt::Key_0, Qt::ControlModifier, 19, 29, 0x100000},
        {Qt::Key_A, Qt::ControlModifier, 38, kUnmappedKey, 0x100000},
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        const auto key = translateKey(event);
        EXPECT_EQ(key.keyCode, c.code) << "Qt key " << c.key;
        EXPECT_EQ(key.modifierFlags, c.flags) << "Qt key " << c.key;
    }
}

// Processes events until `done` holds, for at most 10 s.
template <typename Condition>
bool waitUntil(Condition done) {
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a result that arrives in the last round still counts.
    return done();
}

TEST(ThumbnailCache, DecodesSmallOffTheMainThreadKeepsResultsAndRetriesChangedFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.png");
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));

    // The cache is shared by the whole program, so the paths come from a fresh directory that no
    // earlier request can have used.
    auto& cache = ThumbnailCache::shared();
    QObject context;
    int readyCalls = 0;
    EXPECT_TRUE(cache.thumbnail(path, &context, [&] { ++readyCalls; }).isNull()) << "decoded later, not now";
    EXPECT_TRUE(cache.thumbnail(path).isNull());
    ASSERT_TRUE(waitUntil([&] { return readyCalls == 1; }));
    const QImage thumbnail = cache.thumbnail(path);
    // 1920×1080 is scaled by 1/20 to 96×54, which keeps its shape.
    EXPECT_EQ(thumbnail.size(), QSize(96, 54));
    EXPECT_EQ(thumbnail.pixelColor(40, 20), QColor(Qt::darkCyan));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(cache.thumbnail(path).size(), QSize(96, 54));  // the file is not read again

    // A missing file fails once; it is tried again once it is there.
    const QString missing = dir.filePath("missing.png");
    EXPECT_TRUE(cache.thumbnail(missing).isNull());
    // The failed decode must be over first; before that an empty image would only mean "not yet".
    ASSERT_TRUE(waitUntil([&] { return !cache.pending(missing); }));
    EXPECT_TRUE(cache.thumbnail(missing).isNull());
    EXPECT_FALSE(cache.pending(missing)) << "a failure is not decoded again while the file is unchanged";
    QImage small(40, 20, QImage::Format_ARGB32);
    small.fill(QColor(255, 0, 0, 128));
    ASSERT_TRUE(small.save(missing));
    auto gone = std::make_unique<QObject>();
    bool calledForGone = false;
    cache.thumbnail(missing, gone.get(), [&] { calledForGone = true; });
    // Destroyed before events are processed again, so the decode finishes with nobody to tell.
    gone.reset();
    ASSERT_TRUE(waitUntil([&] { return cache.contains(missing); }));
    EXPECT_FALSE(calledForGone) << "not told once its context has gone";
    const QImage smallThumbnail = cache.thumbnail(missing);
    EXPECT_EQ(smallThumbnail.size(), QSize(40, 20));  // never enlarged
    EXPECT_EQ(smallThumbnail.pixelColor(3, 3).alpha(), 128);
}

TEST(ScreenCoordinates, FlipAroundTheVirtualDesktop) {
    const double bottom = virtualDesktopBottom();
    ASSERT_GT(bottom, 0);
    // The rectangle's lower edge is 50 + 540 = 590 below the top, so its distance from the bottom
    // is bottom - 590; on a desktop 1080 high that is 490.
    const Rect r = toBottomLeft(QRect(100, 50, 460, 540));
    EXPECT_EQ(r.origin, (Point{100, bottom - 590}));
    // The height is needed to get from the lower edge back to the upper one.
    EXPECT_EQ(toTopLeft(r.origin, 540), QPoint(100, 50));
    EXPECT_EQ(toBottomLeft(QPoint(10, 0)).y, bottom);
}

}  // namespace
}  // namespace quillbin::desktop

/*
 * Drives a real PanelController against fake history, window, screens, application and workspace,
 * and checks which keys it consumes, where the highlight lands, what search shows and in which
 * order the panel closes and pastes. Tests fill the history, open the panel, then act through
 * handleKey or the controller's methods. Results are read back from the controller, from the
 * fakes' recorded calls and from the pasted list, which the paste callback fills. The fakes are
 * shared with the controller, so changing one in the middle of a test changes what the controller
 * meets next.
 */
#include "panel/panel_controller.h"

#include <gmock/gmock.h>
#include <functional>
#include <gtest/gtest.h>

#include "panel/panel_keys.h"
#include "panel_test_support.h"
#include "platform/fake/fake_application.h"
#include "support/fake_history_source.h"
#include "platform/fake/fake_panel_window.h"
#include "platform/fake/fake_screens.h"
#include "platform/fake/fake_workspace.h"

namespace quillbin {
namespace {

using namespace panel_keys;
using ::testing::ElementsAre;
using testing::textItem;
using testing::textsOf;

constexpr std::uint64_t kNone = 0;
// Appears in a single case of the Return test, where it must make no difference.
constexpr std::uint64_t kOptionFlag = 0x80000;
constexpr std::uint64_t kCmd = kCommandFlag;
constexpr std::uint64_t kCmdShift = kCommandFlag | kShiftFlag;

// A snapshot taken while the paste callback runs. Looking at the window and the application after
// the test step would show the final state but not whether hiding and activating came before the
// paste.
struct Pasted {
    std::string text;
    bool plainText;
    double delay;
    bool panelWasVisible;
    std::vector<std::string> applicationCalls;  // what had happened to the application by then
};

class PanelControllerTest : public ::testing::Test {
protected:
    // The body runs after the member initialisers, so the controller already exists when these
    // values are set; they take effect through later calls such as show().
    PanelControllerTest() {
        screens.all = {{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1055}}}};
        screens.main = screens.all.front();
        screens.mouse = {1000, 600};
        workspace.frontmost = RunningApplication{"Editor", "editor", 77};
    }

    // The first text becomes row 0. The whole history is replaced, not added to.
    void fill(std::vector<std::string> texts) {
        std::vector<ClipItem> items;
        for (auto& text : texts) items.push_back(textItem(std::move(text)));
        history.set(std::move(items));
    }
    // Shows the panel (the usual way in) and puts the highlight on `row`.
    void open(std::int64_t row = 0) {
        controller.show();
        // Has to follow show(), which puts the highlight back on row 0 and empties the search. A
        // test that wants a query likewise sets it after open().
        controller.setSelection(row);
        // Lets the loops expect exactly one paste per round. The calls recorded by the fake
        // application are not cleared here.
        pasted.clear();
    }
    std::vector<std::string> visible() { return textsOf(controller.visibleItems()); }

    fake::FakeHistorySource history;
    fake::FakePanelWindow window;
    fake::FakeScreens screens;
    fake::FakeApplication application;
    fake::FakeWorkspace workspace;
    std::vector<Pasted> pasted;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the fakes
    // and the pasted list that the controller and its callback use are there for its whole life.
    PanelController controller{PanelServices{
        history, window, screens, application, workspace,
        [this](const ClipItem& item, bool plainText, Seconds delay) {
            // Copies the text and the list of calls, so that the record stays as it was at this
            // moment whatever happens to the item or the application later.
            pasted.push_back({item.text, plainText, delay.count(), window.visible, application.calls});
        },
        "en_US"}};
};

TEST_F(PanelControllerTest, KeysLeftToTheSearchFieldChangeNothing) {
    fill({"a", "b", "c"});
    open(1);
    controller.setQuery("x");
    const struct {
        std::uint16_t key;
        std::uint64_t flags;
    } passedOn[] = {
        {kP, kNone},         {kP, kShiftFlag}, {kDelete, kNone}, {kDelete, kShiftFlag},
        {kW, kNone},         {0, kNone},       {0, kCmd},        {8, kCmd},
        {9, kCmd},           {123, kNone},     {124, kNone},     {29, kCmd} /* 0 */,
        {83, kCmd} /* keypad 1 */, {18, kNone} /* 1 without Command */,
    };
    for (const auto& [key, flags] : passedOn) {
        // False hands the key on to the search field. P, W and Delete act only together with
        // Command, which the tests below cover.
        EXPECT_FALSE(controller.handleKey(key, flags)) << "key " << key << " flags " << flags;
    }
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(controller.query(), "x");
    EXPECT_EQ(controller.selection(), 0);  // set back by the query above, then untouched
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(history.list.size(), 3u);
    EXPECT_FALSE(history.list[0].pinned);
}

TEST_F(PanelControllerTest, EveryCommandKeyIsConsumedButDoesNothingOnAnEmptyHistory) {
    open();
    const struct {
        std::uint16_t key;
        std::uint64_t flags;
    } keys[] = {{kUpArrow, kNone}, {kDownArrow, kNone}, {kPageUp, kNone}, {kPageDown, kNone},
                {kReturn, kNone},  {kP, kCmd},          {kDelete, kCmd},  {18, kCmd}};
    for (const auto& [key, flags] : keys) {
        EXPECT_TRUE(controller.handleKey(key, flags)) << "key " << key;
        // The highlight is 0 even with no rows, so 0 does not promise that there is an entry to
        // act on.
        EXPECT_EQ(controller.selection(), 0);
    }
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(pasted.empty());
}

// No wrapping round. From row 0, Page Down reaches row 4 and Page Up from 4 reaches 0, so a page
// is at least four rows; its exact size is not fixed here.
TEST_F(PanelControllerTest, HighlightStopsAtBothEnds) {
    fill({"1", "2", "3", "4", "5"});
    const struct {
        std::int64_t from;
        std::uint16_t key;
        std::int64_t to;
    } cases[] = {
        {0, kUpArrow, 0}, {0, kDownArrow, 1}, {4, kDownArrow, 4}, {0, kPageDown, 4},
        {3, kPageUp, 0},  {2, kUpArrow, 1},   {4, kPageUp, 0},    {1, kPageDown, 4},
    };
    for (const auto& [from, key, to] : cases) {
        open(from);
        EXPECT_TRUE(controller.handleKey(key, kNone));
        EXPECT_EQ(controller.selection(), to) << "from " << from << " key " << key;
    }
}

TEST_F(PanelControllerTest, ReturnPastesTheHighlightedRowPlainOnlyWithShift) {
    fill({"a", "b", "c"});
    const struct {
        std::uint16_t key;
        std::uint64_t flags;
        bool plain;
    } cases[] = {
        {kReturn, kNone, false},      {kReturn, kShiftFlag, true},      {kReturn, kCmd, false},
        {kReturn, kOptionFlag, false}, {kKeypadEnter, kShiftFlag, true}, {kKeypadEnter, kNone, false},
    };
    for (const auto& [key, flags, plain] : cases) {
        // Each paste hides the panel, so every case has to open it again.
        open(1);
        EXPECT_TRUE(controller.handleKey(key, flags));
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_EQ(pasted[0].text, "b");
        EXPECT_EQ(pasted[0].plainText, plain) << "key " << key << " flags " << flags;
        // The callback is only told how long to wait; nothing in the test waits.
        EXPECT_DOUBLE_EQ(pasted[0].delay, 0.1);
        EXPECT_FALSE(window.visible);
    }
}

TEST_F(PanelControllerTest, CommandDigitsPasteTheirRowWithoutMovingTheHighlight) {
    fill({"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"});
    // Listed in digit order, 1 to 9. The key codes do not rise with the digits (5 is 23 and 6 is
    // 22), so they cannot be computed from the row.
    const std::uint16_t digitKeys[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int row = 0; row < 9; ++row) {
        // Row 9 is the tenth entry, which no digit reaches, so a highlight that followed the digit
        // would be noticed in each round.
        open(9);
        EXPECT_TRUE(controller.handleKey(digitKeys[row], kCmd));
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_EQ(pasted[0].text, "r" + std::to_string(row + 1));
        EXPECT_FALSE(pasted[0].plainText);
        EXPECT_EQ(controller.selection(), 9);
    }
    open(0);
    EXPECT_TRUE(controller.handleKey(19, kCmdShift));
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].text, "r2");
    EXPECT_TRUE(pasted[0].plainText);
}

TEST_F(PanelControllerTest, CommandDigitPastRowCountIsConsumedAndKeepsThePanelOpen) {
    fill({"a", "b", "c"});
    open(2);
    // Row 4 does not exist among three entries. The key is still consumed, so it does not fall
    // through to the search field.
    EXPECT_TRUE(controller.handleKey(23, kCmd));  // Command-5
    EXPECT_TRUE(pasted.empty());
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(controller.selection(), 2);
}

TEST_F(PanelControllerTest, EscapeClearsTheSearchFirstAndClosesTheSecondTime) {
    fill({"a", "b"});
    open();
    controller.setQuery(" ");  // a lone space is still text to clear
    // A query of blanks filters nothing, so both rows are listed and row 1 is a real one. Escape,
    // in contrast, looks at the query as typed.
    controller.setSelection(1);
    EXPECT_TRUE(controller.handleKey(kEscape, kNone));
    EXPECT_EQ(controller.query(), "");
    EXPECT_EQ(controller.selection(), 0);
    EXPECT_TRUE(window.visible);
    // The query is empty by now, so this press closes the panel; Shift does not change what Escape
    // does.
    EXPECT_TRUE(controller.handleKey(kEscape, kShiftFlag));
    EXPECT_FALSE(window.visible);
}

TEST_F(PanelControllerTest, CommandWCloses) {
    open();
    EXPECT_TRUE(controller.handleKey(kW, kCmd));
    EXPECT_FALSE(window.visible);
}

TEST_F(PanelControllerTest, PasteSequenceHidesThenHandsTheFocusBackThenPastes) {
    fill({"a"});
    open();
    // Marks this program as the one holding the focus. Only then does closing call hide and
    // activate.
    application.active = true;
    controller.pasteSelected(false);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_FALSE(pasted[0].panelWasVisible);
    EXPECT_THAT(pasted[0].applicationCalls, ElementsAre("hide", "activate:Editor"));

    // Not active: the previous application is still in front, nothing to hand back.
    application.calls.clear();
    // Clears the pasted list again, so the one record expected below belongs to this second round.
    open();
    application.active = false;
    controller.pasteSelected(true);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_TRUE(pasted[0].applicationCalls.empty());
    EXPECT_TRUE(pasted[0].plainText);
}

TEST_F(PanelControllerTest, PasteSkipsHandingBackWhenNoApplicationWasInFront) {
    fill({"a"});
    // Must come before open(): show() is where the application to return to is noted. With none
    // noted the paste still goes ahead.
    workspace.frontmost.reset();
    open();
    application.active = true;
    controller.pasteSelected(false);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_TRUE(pasted[0].applicationCalls.empty());
}

TEST_F(PanelControllerTest, ShowResetsTheSearchPlacesUnderThePointerAndAsksForFocus) {
    fill({"a", "b", "c"});
    std::int64_t notices = 0;
    // The callback refers to notices, which is declared first and so outlives the subscription.
    auto subscription = controller.observe([&] { ++notices; });
    controller.setQuery("b");
    controller.setSelection(2);
    controller.show();
    EXPECT_EQ(controller.query(), "");
    EXPECT_EQ(controller.selection(), 0);
    // A counter rather than a flag, so that showing a panel that is already up still registers as
    // a new request for focus.
    EXPECT_EQ(controller.focusToken(), 1);
    // The pointer is at (1000, 600), so the origin comes out at 1000 - 20 and 600 - 520.
    EXPECT_EQ(window.frameRect.origin, (Point{980, 80}));
    EXPECT_THAT(window.calls, ElementsAre("showAsKey"));
    EXPECT_GT(notices, 0);

    // Shown again while up: one window, reset again, the token grows again, and
    // this program being in front does not replace the application to paste into.
    workspace.frontmost = RunningApplication{"Quillbin", "quillbin", application.pid};
    controller.setQuery("c");
    controller.show();
    EXPECT_EQ(controller.query(), "");
    EXPECT_EQ(controller.focusToken(), 2);
    application.active = true;
    controller.pasteSelected(false);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_THAT(pasted[0].applicationCalls, ElementsAre("hide", "activate:Editor"));
}

TEST_F(PanelControllerTest, ShowWithoutAnyScreenKeepsThePreviousPosition) {
    screens.all.clear();
    screens.main.reset();
    // A position that placing the panel by the pointer would not give, so finding it unchanged
    // means no placement took place.
    window.frameRect.origin = {33, 44};
    controller.show();
    EXPECT_EQ(window.frameRect.origin, (Point{33, 44}));
    EXPECT_TRUE(window.visible);
}

TEST_F(PanelControllerTest, ClosingByKeyOrHotkeyHandsTheFocusBackButLosingItDoesNot) {
    const struct {
        const char* how;
        std::function<void(PanelController&)> close;
        std::vector<std::string> applicationCalls;
    } cases[] = {
        {"Escape", [](PanelController& c) { c.handleKey(kEscape, kNone); }, {"hide", "activate:Editor"}},
        {"Command-W", [](PanelController& c) { c.handleKey(kW, kCmd); }, {"hide", "activate:Editor"}},
        {"hotkey", [](PanelController& c) { c.hide(); }, {"hide", "activate:Editor"}},
        // The user clicked elsewhere: that window has the focus and keeps it.
        {"focus lost", [](PanelController& c) { c.windowDidResignKey(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        open();
        application.active = true;
        // Clearing after open() leaves only what closing itself did to the application. The flag
        // above is set in the focus lost case too, so the empty list there comes from the way of
        // closing.
        application.calls.clear();
        c.close(controller);
        EXPECT_FALSE(window.visible);
        EXPECT_EQ(application.calls, c.applicationCalls);
    }
    // Another window already has the focus: nothing to hand back.
    open();
    application.active = false;
    application.calls.clear();
    controller.handleKey(kEscape, kNone);
    EXPECT_TRUE(application.calls.empty());
}

TEST_F(PanelControllerTest, LosingTheKeyboardFocusHidesWithoutResettingAnything) {
    fill({"ab", "b"});
    open();
    // Matches both texts, so row 1 exists. The query and highlight survive hiding; it is the next
    // show() that resets them.
    controller.setQuery("b");
    controller.setSelection(1);
    controller.windowDidResignKey();
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(controller.query(), "b");
    EXPECT_EQ(controller.selection(), 1);
}

TEST_F(PanelControllerTest, ChangingTheQueryResetsTheHighlightUnlessCanonicallyTheSame) {
    fill({"café", "cafe", "x"});
    controller.setQuery("caf\u00e9");
    // Accents count in a search, so only one row matches here, yet the highlight stays at 1:
    // setSelection does not pull it back to the last row.
    controller.setSelection(1);
    controller.setQuery("cafe\u0301");  // the same text, decomposed
    EXPECT_EQ(controller.selection(), 1);
    controller.setQuery("caf");
    EXPECT_EQ(controller.selection(), 0);
}

TEST_F(PanelControllerTest, SearchFindsTextCaseInsensitivelyButAccentSensitivelyPinnedFirst) {
    auto files = testing::makeItem(Kind::files, "report.pdf\nphoto.jpg");
    // The text holds only file names while the paths hold the folders, so the query home finding
    // nothing shows that paths are not searched.
    files.filePaths = {"/home/me/report.pdf", "/home/me/photo.jpg"};
    auto image = testing::makeItem(Kind::image, "이미지 640×480");
    auto fromSafari = textItem("copied text");
    // Likewise for the source application: the query safari must not find this entry.
    fromSafari.sourceApp = "Safari";
    // The order matters. The pinned entry is fifth and still has to come first, and a text ending
    // in world is followed by one starting with ABC, so a search over texts joined by NUL would
    // wrongly find the last query. The explicit lengths keep the NUL inside the strings, 3 + 1 + 4
    // = 8 bytes here.
    history.set({textItem("Hello abc world"), textItem("ABC caps"), textItem("caf\u00e9 au lait"),
                 textItem("re\u0301sume\u0301 draft"), textItem("pinned abc", true), files, image, fromSafari,
                 textItem("q\u0307 mark"), textItem("q\u0307 then q"), textItem(std::string("nul\0byte", 8))});
    const struct {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"abc", {"pinned abc", "Hello abc world", "ABC caps"}},
        {"  abc ", {"pinned abc", "Hello abc world", "ABC caps"}},
        {"\tabc\u3000", {"pinned abc", "Hello abc world", "ABC caps"}},
        {"ABC", {"pinned abc", "Hello abc world", "ABC caps"}},
        {"cafe", {}},
        {"CAFÉ", {"caf\u00e9 au lait"}},
        {"r\u00e9sum\u00e9", {"re\u0301sume\u0301 draft"}},
        {"resume", {}},
        {"report", {"report.pdf\nphoto.jpg"}},
        {"home", {}},
        {"이미지", {"이미지 640×480"}},
        {"640×480", {"이미지 640×480"}},
        {"safari", {}},
        {"q", {"q\u0307 then q"}},  // a q with a dot above is another character
        {"abc\nx", {}},
        {std::string("l\0b", 3), {std::string("nul\0byte", 8)}},
        {std::string("world\0abc", 9), {}},  // never across two texts
    };
    for (const auto& [query, expected] : cases) {
        // q with a dot above has no single-character form, so composing the text is not enough: a
        // match must also not be followed by a combining mark. That is why the plain q finds only
        // the entry that ends in one.
        controller.setQuery(query);
        EXPECT_EQ(visible(), expected) << "query '" << query << "'";
    }
    // Blanks are trimmed away before matching, which leaves an empty query and so the whole
    // history, pinned entries first.
    controller.setQuery("   ");
    EXPECT_EQ(visible().size(), history.list.size());
    EXPECT_EQ(visible().front(), "pinned abc");
}

TEST_F(PanelControllerTest, SearchFollowsHistoryChanges) {
    fill({"alpha", "beta"});
    controller.setQuery("gamma");
    EXPECT_TRUE(visible().empty());
    // Changes the list directly, without a new query, so the visible rows cannot be a result kept
    // from the last setQuery.
    history.list.insert(history.list.begin(), textItem("gamma ray"));
    EXPECT_THAT(visible(), ElementsAre("gamma ray"));
    history.list.erase(history.list.begin());
    EXPECT_TRUE(visible().empty());
}

TEST_F(PanelControllerTest, DeletingKeepsTheHighlightOnTheListAndThePanelOpen) {
    fill({"a", "b", "c"});
    open(2);
    EXPECT_TRUE(controller.handleKey(kDelete, kCmd));
    EXPECT_THAT(visible(), ElementsAre("a", "b"));
    // The last row went away, so the highlight steps back from 2 to 1. Deleting row 0 below leaves
    // it at 0, on the entry that moved up.
    EXPECT_EQ(controller.selection(), 1);
    controller.setSelection(0);
    controller.deleteSelected();
    EXPECT_THAT(visible(), ElementsAre("b"));
    EXPECT_EQ(controller.selection(), 0);
    controller.deleteSelected();
    EXPECT_TRUE(visible().empty());
    EXPECT_EQ(controller.selection(), 0);
    EXPECT_TRUE(window.visible);
}

TEST_F(PanelControllerTest, PinningMovesTheHighlightWithTheEntry) {
    fill({"1", "2", "3", "4", "5"});
    open(4);
    EXPECT_TRUE(controller.handleKey(kP, kCmd));
    EXPECT_THAT(visible(), ElementsAre("5", "1", "2", "3", "4"));
    // Pinning lifts the entry from row 4 to row 0, and the highlight follows the entry instead of
    // staying on row 4.
    EXPECT_EQ(controller.selection(), 0);

    controller.setSelection(0);
    controller.togglePinSelected();  // unpinned again: back to its place in the history
    EXPECT_THAT(visible(), ElementsAre("1", "2", "3", "4", "5"));
    EXPECT_EQ(controller.selection(), 4);

    // Under a search the highlight follows the entry as well.
    controller.setQuery("3");
    controller.togglePinSelected();
    EXPECT_EQ(controller.selection(), 0);
    // Index 2 still holds the entry 3: pinning sets a mark and changes the order shown, not the
    // order of the history itself.
    EXPECT_TRUE(history.list[2].pinned);
    EXPECT_TRUE(window.visible);
}

TEST_F(PanelControllerTest, HighlightLeftPastTheEndByAShrinkingHistory) {
    fill({"a", "b", "c", "d"});
    open(3);
    // Two rows remain while the highlight is still 3. Return, Delete and pin then find no entry
    // and must do nothing, though their keys are consumed.
    history.list.resize(2);
    EXPECT_TRUE(controller.handleKey(kReturn, kNone));
    EXPECT_TRUE(pasted.empty());
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(controller.handleKey(kDelete, kCmd));
    EXPECT_TRUE(controller.handleKey(kP, kCmd));
    EXPECT_EQ(history.list.size(), 2u);
    EXPECT_TRUE(controller.handleKey(kDownArrow, kNone));
    // Moving down from 3 lands on the last real row, 1, so an arrow key brings the highlight back
    // into the list.
    EXPECT_EQ(controller.selection(), 1);
}

TEST_F(PanelControllerTest, RowActionsLeaveTheHighlightAlone) {
    auto image = testing::makeItem(Kind::image, "이미지 1×1");
    history.set({textItem("a"), textItem("b"), image});
    open(1);
    // Acts on the entry passed in, not on the highlighted row. Copying moves it to the front,
    // which makes the history image, a, b.
    controller.perform(RowAction::copyOnly, history.list[2]);
    ASSERT_EQ(history.copied.size(), 1u);
    EXPECT_FALSE(history.copied[0].plainText);
    EXPECT_EQ(history.list[0].text, "이미지 1×1");
    EXPECT_TRUE(window.visible);

    // Index 2 is now b. The delete after it takes a, leaving the image and b, and the highlight
    // keeps its number although the rows under it have changed.
    controller.perform(RowAction::togglePin, history.list[2]);
    EXPECT_TRUE(history.list[2].pinned);
    controller.perform(RowAction::deleteItem, history.list[1]);
    EXPECT_EQ(history.list.size(), 2u);
    EXPECT_EQ(controller.selection(), 1);
    EXPECT_TRUE(window.visible);

    // Of the row actions tried here, only pasting closes the panel.
    controller.perform(RowAction::pastePlainText, history.list[0]);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_TRUE(pasted[0].plainText);
    EXPECT_FALSE(window.visible);
}

}  // namespace
}  // namespace quillbin

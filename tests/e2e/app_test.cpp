// The program as the user meets it on a real X server with a tray (trayer) and a
// notification server (dunst): the tray icon and its menu, choosing entries and
// commands, the hotkey, quitting, and a second start.
#include <xcb/xcb.h>

#include <boost/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>

#include "notification_server.h"
#include "quillbin_session.h"
#include "screenshot.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Whether a system tray (an XEmbed tray manager) runs on the display.
bool trayManagerRunning(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns a connection object even on failure, and that one must be released with
    // xcb_disconnect as well, so the owner is set up before the error check.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owner(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    // A tray manager announces itself by owning this selection; the suffix is the screen number,
    // so only screen 0 is asked about.
    const std::string name = "_NET_SYSTEM_TRAY_S0";
    // The 0 passed to xcb_intern_atom creates the atom if nobody has used the name yet. Replies
    // are allocated with malloc, hence std::free.
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr),
        std::free);
    if (!atom) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> selection(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), std::free);
    return selection && selection->owner != XCB_NONE;
}

// Pads to two digits: 3 gives "항목 03", while 129 stays "항목 129".
std::string entryText(int i) { return "항목 " + std::string(i < 10 ? "0" : "") + std::to_string(i); }

// Separators become "—", so one comparison covers the titles, their order and the dividing lines.
std::vector<std::string> titles(const json::array& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        const auto& object = entry.as_object();
        out.push_back(object.contains("separator") ? "—" : std::string(object.at("title").as_string()));
    }
    return out;
}

// Finds the first exact match at this level only and skips entries without a title. The pointer
// refers into `entries`, so the array must outlive it; it is null when nothing matches.
const json::object* entryTitled(const json::array& entries, std::string_view title) {
    for (const auto& entry : entries) {
        const auto& object = entry.as_object();
        if (const auto* t = object.if_contains("title"); t && t->as_string() == title) return &object;
    }
    return nullptr;
}

// Runs the program beside a tray and a notification server on the session's display, and judges it
// by its log, its files and its windows. Tests seed the history and defaults first, then call
// startApp, and only then use the menu helpers, which need the process and the icon position it
// records.
class App : public QuillbinSession {
protected:
    void SetUp() override {
        QuillbinSession::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        // The tray comes first: Qt decides at start where its icon goes.
        ASSERT_TRUE(session->start("trayer", {"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                              "request", "--height", "24", "--SetDockType", "true",
                                              "--transparent", "false", "--tint", "0x303030"}));
        // A started process is not yet a tray; the icon has a place to go only once the selection
        // is owned.
        ASSERT_TRUE(waitFor([&] { return trayManagerRunning(session->display()); }, kDeadline));
        ASSERT_TRUE(startDunst(*session));
    }

    // `count` text entries, newest first; those in `pinned` are pinned.
    void seedHistory(int count, const std::vector<int>& pinned) {
        json::array entries;
        for (int i = 0; i < count; ++i) {
            const bool isPinned = std::find(pinned.begin(), pinned.end(), i) != pinned.end();
            // Ids count from 1 and texts from 0, so "항목 00" has the id made from 1.
            entries.push_back(json::object{{"id", entryId(i + 1)},
                                           {"kind", "text"},
                                           {"text", entryText(i)},
                                           {"filePaths", json::array()},
                                           {"date", historyDate(std::chrono::system_clock::now())},
                                           {"pinned", isPinned}});
        }
        fs::create_directories(dataDir());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the program starts.
        std::ofstream(historyFile(), std::ios::binary) << json::serialize(entries);
    }
    void seedDefaults(const json::object& values) {
        const fs::path file = session->configHome() / "Quillbin" / "defaults.json";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << json::serialize(values);
    }

    // Starts the program and waits until its tray icon is on screen.
    Process* startApp() {
        // The tests compare Korean titles, so the language is fixed here and not taken from the
        // machine. The helpers below depend on the log lines about readiness, menus and the
        // hotkey.
        quillbin = startQuillbin("quillbin", {"LANG=ko_KR.UTF-8", "QUILLBIN_TEST_REPORT_READY=1",
                                              "QUILLBIN_TEST_DUMP_MENU=1", "QUILLBIN_TEST_LOG_HOTKEY=1"});
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "quillbin: ready tray="); }, kDeadline))
            << (quillbin ? quillbin->log() : "");
        // ASSERT works only in functions returning void, so failure is reported with EXPECT above
        // and passed on as null, which callers assert on.
        if (!quillbin) return nullptr;
        const std::string log = quillbin->log();
        const auto at = log.find("quillbin: ready tray=");
        if (at == std::string::npos) return nullptr;
        // Skips the 21 characters of "quillbin: ready tray=" and reads x, y, width and height;
        // "1890,0,24,24" is an icon 24 pixels wide at x 1890.
        std::istringstream rect(log.substr(at + 21));
        char comma;
        rect >> tray.x >> comma >> tray.y >> comma >> tray.width >> comma >> tray.height;
        EXPECT_GT(tray.width, 0) << log;
        return quillbin;
    }

    // After the insertion args[1] is the xdotool command, which names the failing step. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(runClient(*session, args)) << args[1];
    }
    void clickAt(int x, int y) {
        // With --sync the click is sent only after the pointer has moved, so it cannot land at the
        // old place.
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }
    // Clicks the middle of the entry. The rect is x, y, width, height on the screen: 100, 50, 200,
    // 24 gives the point 200, 62.
    void click(const json::object& entry) {
        const auto& rect = entry.at("rect").as_array();
        clickAt(int(rect[0].as_int64() + rect[2].as_int64() / 2), int(rect[1].as_int64() + rect[3].as_int64() / 2));
    }

    // The menus shown so far (the status menu has the empty title).
    std::vector<json::object> menusShown() const {
        // Reads the whole log on every call, so the list only grows and its size can serve as a
        // mark for "shown after this point".
        std::vector<json::object> menus;
        std::istringstream lines(quillbin->log());
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find("test-hook: menu shown ");
            if (at == std::string::npos) continue;
            json::error_code error;
            auto value = json::parse(line.substr(at + 22), error);
            // A line that is still being written does not parse and is skipped; a later call picks
            // it up once it is complete.
            if (!error && value.is_object()) menus.push_back(value.as_object());
        }
        return menus;
    }
    // Does `action`, then waits for the next menu titled `title` to be shown.
    template <typename Action>
    std::optional<json::array> showMenu(const std::string& title, Action&& action) {
        // Counted before the action, so a menu that appears at once is still seen as new and an
        // earlier one with the same title is not.
        const std::size_t before = menusShown().size();
        action();
        std::optional<json::array> shown;
        waitFor(
            [&] {
                const auto menus = menusShown();
                for (std::size_t i = before; i < menus.size(); ++i) {
                    if (menus[i].at("title").as_string() == title) shown = menus[i].at("entries").as_array();
                }
                return shown.has_value();
            },
            kDeadline);
        EXPECT_TRUE(shown) << "menu " << title << " not shown:\n" << quillbin->log();
        return shown;
    }
    // Clicks the tray icon until the menu shows: a click that lands while the
    // previous menu is still closing is taken by that menu.
    std::optional<json::array> openStatusMenu() {
        std::optional<json::array> shown;
        waitFor(
            [&] {
                // Counted again on every try, so only a menu caused by this click, or one that
                // came since the last try, is considered.
                const std::size_t before = menusShown().size();
                clickAt(tray.x + tray.width / 2, tray.y + tray.height / 2);
                // The short limit lets a swallowed click be repeated well before the outer
                // deadline.
                waitFor([&] { return menusShown().size() > before; }, 1s);
                const auto menus = menusShown();
                for (std::size_t i = before; i < menus.size(); ++i) {
                    if (menus[i].at("title").as_string().empty()) shown = menus[i].at("entries").as_array();
                }
                return shown.has_value();
            },
            kDeadline);
        EXPECT_TRUE(shown) << "the status menu did not open:\n" << quillbin->log();
        return shown;
    }

    // Texts in the order of the saved history; empty when history() yields nothing, so callers
    // that poll on the size simply try again.
    std::vector<std::string> historyTexts() const {
        std::vector<std::string> texts;
        if (auto entries = history()) {
            for (const auto& entry : *entries) texts.emplace_back(entry.as_object().at("text").as_string());
        }
        return texts;
    }

    // A window titled "Quillbin" that is on screen (an alert, or the panel).
    std::optional<std::string> visibleWindowNamedQuillbin() {
        // The anchors demand the exact title, so a window whose title merely contains the word is
        // not taken.
        auto ids = runClient(*session, {"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"});
        if (!ids || ids->empty()) return std::nullopt;
        // xdotool prints one window id per line and the first is used; without a line break,
        // substr keeps the whole text.
        return ids->substr(0, ids->find('\n'));
    }

    // Null until startApp succeeds; the menu helpers dereference it without checking.
    Process* quillbin = nullptr;
    // Icon position in screen pixels, filled by startApp from the ready line and used for clicking
    // and for the picture's right edge.
    ScreenArea tray;
};

TEST_F(App, TheTrayMenuListsTheHistoryAndPastesTheChosenEntryAfterAPause) {
    seedHistory(16, {3, 9});
    ASSERT_TRUE(startApp());
    // The first start registered the login item.
    const fs::path autostart = session->configHome() / "autostart" / "quillbin.desktop";
    EXPECT_TRUE(waitFor([&] { return fs::exists(autostart); }, kDeadline));
    // The line breaks on both sides make this match the whole Exec line, including the quotes
    // around the path.
    EXPECT_TRUE(contains(fileText(autostart), std::string("\nExec=\"") + QUILLBIN_BINARY + "\"\n"))
        << fileText(autostart);

    // The field must have the focus before the menu opens, since the pasted text is expected to
    // arrive there.
    Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
    ASSERT_TRUE(field && waitFor([&] { return contains(field->log(), "focused"); }, kDeadline));

    const auto menu = openStatusMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> expected = {"클립보드 기록 열기   Shift+Super+V", "—", "📌 항목 03", "📌 항목 09"};
    // Pinned entries come first, then ten of the 14 unpinned ones: 3 and 9 are passed over and 12
    // to 15 do not appear.
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11}) expected.push_back(entryText(i));
    for (const char* rest : {"—", "단축키", "최대 보관 개수", "로그인 시 자동 실행", "파일 관리자에서 Ctrl+V로 이미지 파일 저장",
                             "데이터 폴더 열기", "기록 지우기 (고정 항목 제외)…", "—", "Quillbin 종료"}) {
        expected.push_back(rest);
    }
    EXPECT_EQ(titles(*menu), expected);
    EXPECT_TRUE(entryTitled(*menu, "로그인 시 자동 실행")->at("checked").as_bool());
    EXPECT_EQ(entryTitled(*menu, "항목 05")->at("toolTip").as_string(), "항목 05");
    EXPECT_EQ(entryTitled(*menu, "Quillbin 종료")->at("shortcut").as_string(), "Ctrl+Q");

    // The menu's picture for the documentation: the tray and the open menu.
    const auto& first = menu->front().as_object().at("rect").as_array();
    // The picture starts 12 pixels left of the first entry, ends 12 below the last, and reaches
    // from the top of the screen to the icon's right edge. With the entry at x 1500 and the icon
    // ending at 1914, left is 1488 and the width 426.
    const int left = int(first[0].as_int64()) - 12;
    const auto& last = menu->back().as_object().at("rect").as_array();
    const int bottom = int(last[1].as_int64() + last[3].as_int64()) + 12;
    const ScreenArea area{left, 0, tray.x + tray.width - left, bottom};
    EXPECT_TRUE(screenshot(session->display(), area, fs::path(QUILLBIN_E2E_ARTIFACTS_DIR) / "menu.png"));

    // Taken before the click, so a slow machine can only lengthen the measured time; the check
    // below fails only if the text came too early.
    const auto chosenAt = Clock::now();
    click(*entryTitled(*menu, "항목 05"));
    ASSERT_TRUE(waitFor([&] { return contains(field->log(), "text 항목 05"); }, kDeadline)) << field->log();
    EXPECT_GE(Clock::now() - chosenAt, 150ms) << "the chord waits 0.15 s after the choice";
    EXPECT_TRUE(waitForTopText("항목 05"));
}

TEST_F(App, TheHotkeyTogglesThePanel) {
    seedHistory(3, {});
    ASSERT_TRUE(startApp());
    // A key pressed before the hotkey is registered would be lost, and the panel would never open.
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "registered=true"); }, kDeadline));
    xdotool({"key", "super+shift+v"});
    EXPECT_TRUE(waitFor([&] { return visibleWindowNamedQuillbin().has_value(); }, kDeadline));
    xdotool({"key", "super+shift+v"});
    EXPECT_TRUE(waitFor([&] { return !visibleWindowNamedQuillbin(); }, kDeadline));
    // Each chord must be reported exactly once; a doubled report could open and close the panel in
    // one go.
    EXPECT_EQ(occurrences(quillbin->log(), "test-hook: hotkey pressed"), 2u);
}

TEST_F(App, ChoosingTheSmallestLimitTrimsTheHistoryFileAtOnce) {
    seedHistory(130, {0, 129});
    // Starting from 3000 keeps all 130 entries until the choice is made, so the trimming seen
    // below comes from that choice.
    seedDefaults({{"maxItems", 3000}});
    ASSERT_TRUE(startApp());
    const auto menu = openStatusMenu();
    ASSERT_TRUE(menu);
    // The submenu is logged as a menu of its own under the entry's title, which is how showMenu
    // recognises it.
    const auto limits = showMenu("최대 보관 개수", [&] { click(*entryTitled(*menu, "최대 보관 개수")); });
    ASSERT_TRUE(limits);
    EXPECT_EQ(titles(*limits), (std::vector<std::string>{"100개", "300개", "500개", "1000개", "3000개"}));
    EXPECT_TRUE(entryTitled(*limits, "3000개")->at("checked").as_bool());
    click(*entryTitled(*limits, "100개"));

    // The 100 newest unpinned entries and both pinned ones.
    ASSERT_TRUE(waitFor([&] { return historyTexts().size() == 102; }, kDeadline)) << historyTexts().size();
    const auto texts = historyTexts();
    EXPECT_EQ(texts.front(), entryText(0));
    // Entry 0 is pinned, so the 100 unpinned ones kept are 1 to 100; 101 to 128 are dropped and
    // pinned 129 follows as the last of 102.
    EXPECT_EQ(texts[100], entryText(100));
    EXPECT_EQ(texts.back(), entryText(129));
    // The seeded value 3000 does not contain "100", so the file as seeded would not match.
    EXPECT_TRUE(contains(fileText(session->configHome() / "Quillbin" / "defaults.json"), "100"));
}

TEST_F(App, ClearingAsksFirstAndThenKeepsOnlyThePinnedEntries) {
    seedHistory(8, {2, 6});
    ASSERT_TRUE(startApp());
    // Escape dismisses the question and Return confirms it. The second round also shows that the
    // menu and the question work again after a dismissal.
    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        const auto menu = openStatusMenu();
        ASSERT_TRUE(menu);
        click(*entryTitled(*menu, "기록 지우기 (고정 항목 제외)…"));
        std::optional<std::string> dialog;
        // The assignment inside the condition keeps the id of the window that ended the wait, for
        // use in the next step.
        ASSERT_TRUE(waitFor([&] { return (dialog = visibleWindowNamedQuillbin()).has_value(); }, kDeadline));
        xdotool({"windowactivate", "--sync", *dialog, "key", answer});
        // Without this wait the next round could find the closing dialog and send its key there.
        ASSERT_TRUE(waitFor([&] { return !visibleWindowNamedQuillbin(); }, kDeadline));
    }
    ASSERT_TRUE(waitFor([&] { return historyTexts().size() == 2; }, kDeadline)) << historyTexts().size();
    EXPECT_EQ(historyTexts(), (std::vector<std::string>{entryText(2), entryText(6)}));
}

TEST_F(App, QuittingRightAfterAChangeStillSavesIt) {
    seedHistory(5, {});
    ASSERT_TRUE(startApp());
    const auto menu = openStatusMenu();
    ASSERT_TRUE(menu);
    // Choosing an entry moves it to the top; the file would follow half a second later.
    const auto changedAt = Clock::now();
    click(*entryTitled(*menu, "항목 03"));
    // The shortcut is handled by the open menu, so the menu has to be up again before Ctrl+Q is
    // sent.
    ASSERT_TRUE(openStatusMenu());
    xdotool({"key", "ctrl+q"});
    const auto quitAt = Clock::now();
    EXPECT_EQ(quillbin->wait(kDeadline), 0);
    // No waiting here: the process has ended, so the file must already hold the change.
    EXPECT_EQ(historyTexts().front(), entryText(3));
    // On a busy machine the quit may come after the delayed save, which then
    // proves nothing about saving on quit: inconclusive, not failed.
    if (quitAt - changedAt >= 500ms) GTEST_SKIP() << "too slow to quit inside the save's delay";
}

TEST_F(App, ASecondStartLeavesTheFirstRunning) {
    ASSERT_TRUE(startApp());
    // It opens the panel of the running one (test_e2e_cli) and leaves.
    Process* second = startQuillbin("second");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(kDeadline), 0) << second->log();
    EXPECT_FALSE(contains(second->log(), "already running")) << second->log();
    // The first process must survive; an exit code of 0 from the second alone would not show that.
    EXPECT_TRUE(quillbin->running());
}

}  // namespace
}  // namespace quillbin::e2e

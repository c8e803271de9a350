// The history panel on a real X server: it opens under the pointer, filters as
// one types, pastes into the window that was active, and closes on Escape.
#include <boost/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

#include "quillbin_session.h"
#include "screenshot.h"
#include "test_images.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// The match is byte for byte and minds case, so a needle must be spelled exactly as the log has
// it.
bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// Each test seeds the history file first, then starts the program and the text field, and only
// then presses the hotkey. The text field has the focus by that time, which makes it the window
// that a paste or the focus must go back to.
class Panel : public QuillbinSession {
protected:
    // A history with Korean text, pinned entries, pictures and files, newest first.
    void seedHistory() {
        // One reading of the clock serves all entries, so the gaps between their dates are exact.
        // The screen reader test relies on them when it expects "2분 전" and "30분 전".
        const auto now = std::chrono::system_clock::now();
        json::array entries;
        int n = 0;
        auto add = [&](std::string kind, std::string text, bool pinned, std::chrono::minutes ago,
                       const char* sourceApp, json::object extra = {}) {
            // Ids count up from 1 in the order of the calls, and the calls run from the newest
            // entry to the oldest, so the array needs no sorting.
            json::object entry{{"id", entryId(++n)},
                               {"kind", kind},
                               {"text", text},
                               {"filePaths", json::array()},
                               {"date", historyDate(now - ago)},
                               {"pinned", pinned}};
            // A null source leaves the key out altogether instead of writing an empty name.
            if (sourceApp) entry["sourceApp"] = sourceApp;
            // The extras go in last, so they can replace a default as well as add a key: the files
            // entry overwrites the empty "filePaths" this way, while a picture adds "imageFile".
            for (const auto& [key, value] : extra) entry[key] = value;
            entries.push_back(std::move(entry));
        };
        auto picture = [&](const std::string& name, int width, int height) {
            // Pictures are written while the arguments of add are evaluated, before the history
            // file exists. create_directories makes the missing parents and accepts a directory
            // that is already there, so each picture can call it.
            fs::create_directories(dataDir() / "images");
            Picture p;
            p.width = width;
            p.height = height;
            p.rgba = Picture::make(width, height);
            // The lambda returns a value, which rules out the ASSERT macros; a failed write is
            // recorded and the seeding goes on. The entry holds the bare file name, not the path
            // under "images".
            EXPECT_TRUE(writePng(p, dataDir() / "images" / name));
            return json::object{{"imageFile", name}};
        };
        using std::chrono::minutes;
        // The first of the two entries that hold "Berlin". Its line break is there for the rows to
        // show, and the screen reader test expects it as "⏎".
        add("text", "회의 자료 Berlin 첫째 안건\n예산 검토", false, minutes(2), "Firefox");
        add("image", "이미지 16×9", false, minutes(5), "Screenshot",
            picture("5B0E7C1A-3F2D-4C6B-9E8A-1D2C3B4A5F60.png", 16, 9));
        add("text", "안녕하세요, 클립보드 기록입니다 📋", true, minutes(30), "Terminal");
        add("text", "Berlin 둘째 보고서 마감은 금요일까지입니다", false, minutes(90), nullptr);
        json::object files{{"filePaths", json::array{"/home/me/report.pdf", "/home/me/사진.jpg"}}};
        // Ages are in minutes: 60 * 26 is 26 hours, 60 * 50 a little over two days and 60 * 24 * 9
        // nine days, so the list spans several calendar days.
        add("files", "report.pdf\n사진.jpg", false, minutes(60 * 26), "Files", files);
        add("image", "이미지 6×6", true, minutes(60 * 50), "Image Viewer",
            picture("0A9B8C7D-6E5F-4A3B-8C2D-1E0F9A8B7C6D.png", 6, 6));
        add("text", "서울시 강남구 테헤란로 123", false, minutes(60 * 24 * 9), "Maps");
        fs::create_directories(dataDir());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a test goes on to start the program.
        std::ofstream(historyFile(), std::ios::binary) << json::serialize(entries);
    }

    // Returns once the log says the hotkey is registered, since a key press sent earlier could go
    // unheard. The locale is Korean because the tests compare Korean text on the panel.
    Process* startProgram(std::vector<std::string> env = {}) {
        env.insert(env.end(), {"LANG=ko_KR.UTF-8", "QUILLBIN_TEST_LOG_HOTKEY=1"});
        Process* quillbin = startQuillbin("quillbin", env);
        // A timeout is recorded but the pointer is still returned; null means that the start
        // itself failed, which callers must check before they use it.
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "registered=true"); }, kDeadline))
            << (quillbin ? quillbin->log() : "");
        return quillbin;
    }

    // Runs a short client to its end; its exit status and output.
    std::pair<int, std::string> run(std::vector<std::string> argv) {
        // The counter gives each client its own name within a test: run-1, run-2 and so on.
        Process* process = session->start("run-" + std::to_string(++runs_), std::move(argv));
        if (!process) return {-1, ""};
        // -1 stands for a client that did not end in time, as it does above for one that did not
        // start. No real exit status is negative.
        const int status = process->wait(kDeadline).value_or(-1);
        return {status, process->log()};
    }
    // The fatal assertion needs a void function and leaves only this helper: the failure is
    // recorded, but the calling test carries on with its next line.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(run(args).first, 0);
    }

    // The panel's window id while it is mapped.
    std::optional<std::string> panelWindow() {
        // The pattern is anchored at both ends, so a window that merely has the name within a
        // longer title does not match.
        auto [status, ids] = run({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"});
        if (status != 0 || ids.empty()) return std::nullopt;
        // The search prints one id per line and the first is taken. Without a line break find
        // gives npos, and substr then keeps the whole text.
        return ids.substr(0, ids.find('\n'));
    }
    std::optional<ScreenArea> panelGeometry() {
        const auto window = panelWindow();
        if (!window) return std::nullopt;
        const std::string id = *window;
        // The panel may vanish between the search and this call. The client then fails, and the
        // result is the same as for a hidden panel.
        auto [ok, shell] = run({"xdotool", "getwindowgeometry", "--shell", id});
        if (ok != 0) return std::nullopt;
        ScreenArea g;
        std::istringstream lines(shell);
        for (std::string line; std::getline(lines, line);) {
            // The output is one KEY=value pair per line: "X=680" splits at index 1 into the key
            // "X" and the value 680. Keys not named below are skipped.
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    std::optional<ScreenArea> waitForPanel() {
        std::optional<ScreenArea> geometry;
        // The predicate stores what it reads, so the result is the geometry from the poll that
        // succeeded, or empty after a timeout.
        waitFor([&] { return (geometry = panelGeometry()).has_value(); }, kDeadline);
        return geometry;
    }
    // The timeout can be shortened for a test that expects the panel to stay, because such a wait
    // always runs to its end.
    bool waitForPanelHidden(std::chrono::milliseconds timeout = kDeadline) {
        return waitFor([&] { return !panelGeometry(); }, timeout);
    }

    Process* startTextField() {
        Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
        // Waiting for the focus matters: the program has to find this window active when the
        // hotkey is pressed.
        EXPECT_TRUE(field && waitFor([&] { return contains(field->log(), "focused"); }, kDeadline))
            << (field ? field->log() : "");
        return field;
    }

private:
    int runs_ = 0;
};

TEST_F(Panel, OpensUnderThePointerFiltersAndPastesIntoTheWindowThatWasActive) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    Process* field = startTextField();
    ASSERT_NE(field, nullptr);

    // The pointer has to be in place before the hotkey, as the panel's position follows from it.
    // From (700, 200) the panel should cover 680 to 1140 across and 180 to 720 down.
    xdotool({"mousemove", "700", "200"});
    xdotool({"key", "super+shift+v"});
    const auto geometry = waitForPanel();
    ASSERT_TRUE(geometry) << quillbin->log();
    // The top edge 20 pixels above the pointer, the left edge 20 pixels left of it.
    EXPECT_EQ(geometry->x, 680);
    EXPECT_EQ(geometry->y, 180);
    EXPECT_EQ(geometry->width, 460);
    EXPECT_EQ(geometry->height, 540);
    // On every workspace.
    const auto window = panelWindow();
    ASSERT_TRUE(window);
    // The window manager hints standard marks a window shown on all desktops with 0xFFFFFFFF,
    // which xprop prints as the decimal 4294967295.
    EXPECT_TRUE(contains(run({"xprop", "-id", *window, "_NET_WM_DESKTOP"}).second, "= 4294967295"));

    // Two entries hold "berlin" (in any case); Down picks the second, which is
    // older, and Return pastes it where the user was typing.
    xdotool({"type", "--delay", "30", "berlin"});
    xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();
    // The needle runs from "text " to the line break, so extra characters before or after the
    // pasted entry would fail the match.
    EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text Berlin 둘째 보고서 마감은 금요일까지입니다\n"); },
                        kDeadline))
        << field->log() << quillbin->log();
    // Checked only after the right text has arrived, so the log is not merely too young to show a
    // wrong paste.
    EXPECT_FALSE(contains(field->log(), "회의 자료"));
}

TEST_F(Panel, EscapeClearsTheSearchFirstThenCloses) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    ASSERT_NE(startTextField(), nullptr);

    xdotool({"mousemove", "300", "300"});
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel()) << quillbin->log();
    xdotool({"type", "xyz"});
    xdotool({"key", "Escape"});
    // Success here means waiting the full 800 ms in vain, which is why the long default deadline
    // is not used.
    EXPECT_FALSE(waitForPanelHidden(std::chrono::milliseconds(800))) << "the first Escape only clears the search";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();

    // The hotkey toggles: open, then closed again by a second press.
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel()) << quillbin->log();
    xdotool({"key", "super+shift+v"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();

    // Switching to another window takes the focus away, which closes it too.
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel()) << quillbin->log();
    // windowactivate is chained to the search and acts on the window it found.
    xdotool({"search", "--name", "^text-field$", "windowactivate"});
    EXPECT_TRUE(waitForPanelHidden()) << quillbin->log();
}

TEST_F(Panel, ClosingHandsTheFocusBackAndNoCopyIsCreditedToTheHiddenPanel) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    Process* field = startTextField();
    ASSERT_NE(field, nullptr);

    // However the panel is closed, the next key goes where the user was typing.
    std::string typed;
    for (const char* close : {"Escape", "ctrl+w", "super+shift+v"}) {
        SCOPED_TRACE(close);
        xdotool({"key", "super+shift+v"});
        ASSERT_TRUE(waitForPanel()) << quillbin->log();
        xdotool({"key", close});
        ASSERT_TRUE(waitForPanelHidden()) << quillbin->log();
        xdotool({"type", "z"});
        // The field keeps the earlier letters, so the expected lines are "text z", "text zz" and
        // "text zzz". A line from an earlier round cannot satisfy a later one, and a lost letter
        // fails the test.
        typed += 'z';
        EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text " + typed + "\n"); }, kDeadline))
            << field->log();
    }

    // With no other window to take the focus back, the window manager may keep
    // naming the hidden panel active; a copy made then has no source at all.
    field->stop();
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel()) << quillbin->log();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitForPanelHidden()) << quillbin->log();
    xclipCopy("UTF8_STRING", writeFile("after.txt", "copied after the panel closed"));
    const auto entry = waitForTopText("copied after the panel closed");
    ASSERT_TRUE(entry) << quillbin->log();
    // The key itself must be missing, just as in the seeded entry without a source.
    EXPECT_FALSE(entry->contains("sourceApp")) << json::serialize(*entry);
}

TEST_F(Panel, AScreenReaderReadsTheSearchFieldCountRowsAndHintLine) {
    seedHistory();
    // Without this variable Qt offers its accessibility tree only when an assistive program has
    // announced itself, and none runs here.
    Process* quillbin = startProgram({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    ASSERT_NE(quillbin, nullptr);
    ASSERT_NE(startTextField(), nullptr);
    xdotool({"key", "super+shift+v"});
    ASSERT_TRUE(waitForPanel()) << quillbin->log();

    // role|name|description of each object on screen, read over the session's
    // accessibility bus as Orca reads it (Debian's Python, which has pyatspi).
    const std::string expected[] = {
        "|검색|",
        "|7개|",
        "|회의 자료 Berlin 첫째 안건 ⏎ 예산 검토|Firefox · 2분 전",
        "|안녕하세요, 클립보드 기록입니다 📋|고정 · Terminal · 30분 전",
        "|Berlin 둘째 보고서 마감은 금요일까지입니다|",
        "|↩ 붙여넣기   ⇧↩ 서식 없이   Ctrl+1–9 바로   Ctrl+P 고정   Ctrl+Backspace 삭제   esc 닫기|",
    };
    std::string tree;
    const bool read = waitFor(
        [&] {
            auto [status, out] = run({"/usr/bin/python3", QUILLBIN_ATSPI_TREE, "Quillbin"});
            // Kept outside the lambda, so that the failure message and the selection check below
            // see the last reading.
            tree = out;
            if (status != 0) return false;
            // Lines are matched as parts of the output, so the role in front and any state behind
            // are left open. "7개" is the count of seeded entries.
            for (const auto& line : expected) {
                if (!contains(tree, line)) return false;
            }
            return true;
        },
        kDeadline);
    EXPECT_TRUE(read) << tree;

    // The highlighted row, the one Return pastes, is the one selected row;
    // Down moves the selection with the highlight.
    const auto selectedRows = [](const std::string& lines) {
        std::vector<std::string> selected;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            if (line.ends_with("|selected")) selected.push_back(line);
        }
        return selected;
    };
    const auto first = selectedRows(tree);
    // Fatal, because first[0] is read below.
    ASSERT_EQ(first.size(), 1u) << tree;
    xdotool({"key", "Down"});
    const bool moved = waitFor(
        [&] {
            auto [status, out] = run({"/usr/bin/python3", QUILLBIN_ATSPI_TREE, "Quillbin"});
            tree = out;
            const auto now = selectedRows(tree);
            // A reading taken while the selection moves may show the old row, none or two; only a
            // single row that differs from the first one counts.
            return status == 0 && now.size() == 1 && now[0] != first[0];
        },
        kDeadline);
    EXPECT_TRUE(moved) << tree;
}

TEST_F(Panel, ScreenshotWithKoreanRowsPicturesAndPins) {
    seedHistory();
    Process* quillbin = startProgram();
    ASSERT_NE(quillbin, nullptr);
    ASSERT_NE(startTextField(), nullptr);

    xdotool({"mousemove", "400", "150"});
    xdotool({"key", "super+shift+v"});
    const auto geometry = waitForPanel();
    ASSERT_TRUE(geometry) << quillbin->log();
    xdotool({"key", "Down"});
    // Drawn once the highlight has moved: compare shots until two agree.
    const fs::path artifact = fs::path(QUILLBIN_E2E_ARTIFACTS_DIR) / "panel.png";
    const fs::path probe = session->root() / "probe.png";
    const std::string& display = session->display();
    EXPECT_TRUE(waitFor(
        [&] {
            // Both shots cover the same area, one right after the other. The artifact is taken
            // second and overwritten on each try, so the file kept is the one that matched.
            if (!screenshot(display, *geometry, probe) || !screenshot(display, *geometry, artifact)) return false;
            return fileText(probe) == fileText(artifact);
        },
        kDeadline));
    // The look is not compared with a reference; the test asks only for a file of more than 10,000
    // bytes.
    EXPECT_GT(fs::file_size(artifact), 10'000u);
}

}  // namespace
}  // namespace quillbin::e2e

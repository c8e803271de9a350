// The real program in a headless sway session, with real Wayland clients: wl-copy
// and wl-paste (wl-clipboard), wtype, and foot, a Wayland-native terminal.
#include <fstream>
#include <iostream>

#include "notification_server.h"
#include "quillbin_session.h"
#include "sway_tree.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }


// A real editor that the chosen entry is typed into, and how its file is saved.
struct Editor {
    std::string program;               // its app id too
    std::vector<std::string> saveKeys;  // wtype's arguments for Ctrl+S
    std::string savedEnd;               // what the editor adds at the end of a saved file
};

class Wayland : public QuillbinSession {
protected:
    XSession::Kind sessionKind() const override { return XSession::Kind::sway; }

    // Runs a short-lived client to its end; its output, or nothing if it hung.
    std::optional<std::string> run(const std::string& name, std::vector<std::string> argv) {
        Process* client = session->start(name + "-" + std::to_string(++runs_), std::move(argv));
        if (!client || !client->wait(kDeadline)) return std::nullopt;
        return client->log();
    }

    // The window's rectangle in the sway tree, if it is there and floats.
    std::optional<json::object> floatingRect(std::string_view appId) {
        const auto tree = run("swaymsg", {"swaymsg", "-r", "-t", "get_tree"});
        if (!tree) return std::nullopt;
        json::error_code error;
        const json::value parsed = json::parse(*tree, error);
        bool floats = false;
        const json::object* window = error ? nullptr : windowIn(parsed, appId, false, floats);
        const json::value* rect = window ? window->if_contains("rect") : nullptr;
        if (!floats || !rect || !rect->is_object()) return std::nullopt;
        return rect->as_object();
    }

    bool hasFocus(std::string_view appId) {
        const auto tree = run("swaymsg", {"swaymsg", "-r", "-t", "get_tree"});
        if (!tree) return false;
        json::error_code error;
        const json::value parsed = json::parse(*tree, error);
        return !error && focusedIn(parsed, appId);
    }

    // foot running `command`, waited for until it has the focus.
    Process* startFoot(const std::string& command) {
        Process* foot = session->start("foot", {"foot", "--app-id=e2e-foot", "sh", "-c", command});
        EXPECT_TRUE(foot && waitFor([&] { return hasFocus("e2e-foot"); }, kDeadline))
            << (foot ? foot->log() : "foot did not start");
        return foot;
    }

    Process* startWaylandQuillbin(const std::string& name = "quillbin") {
        Process* quillbin = startQuillbin(name);
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "platform: Wayland"); }, kDeadline))
            << (quillbin ? quillbin->log() : "");
        return quillbin;
    }

    // wl-copy serving `text` in the foreground until stopped.
    Process* wlCopy(const std::string& text) {
        return session->start("wl-copy-" + std::to_string(++runs_), {"wl-copy", "--foreground", text});
    }

    void pasteChosenEntryInto(const Editor& editor, const std::string& text);

private:
    int runs_ = 0;
};

TEST_F(Wayland, CopyWhileFootHasFocusIsRecordedAndOutlivesTheCopyingProgram) {
    ASSERT_TRUE(startFoot("sleep 1000"));
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    // The standard protocol where this sway offers it (sway 1.7 and 1.10 offer
    // only wlroots' own).
    const std::string globals = session->waylandGlobals();
    const std::string dataControl = preferredDataControl(globals);
    std::cerr << "sway offers:\n" << globals;
    ASSERT_FALSE(dataControl.empty()) << globals;
    EXPECT_TRUE(contains(quillbin->log(), "clipboard capture on, paste on (clipboard through " + dataControl + ")"))
        << quillbin->log();

    const std::string text = "웨이랜드에서 복사한 글 🎉\n둘째 줄";
    Process* copy = wlCopy(text);
    ASSERT_TRUE(copy);
    auto entry = waitForTopText(text);
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_EQ(entry->at("kind"), "text");

    // The program that copied goes away; the copy stays on the clipboard.
    copy->stop();
    std::string pasted;
    EXPECT_TRUE(waitFor(
        [&] {
            pasted = run("wl-paste", {"wl-paste", "--no-newline"}).value_or("");
            return pasted == text;
        },
        kDeadline))
        << "wl-paste gave: " << pasted << "\n"
        << quillbin->log();
    EXPECT_TRUE(quillbin->running());

    // The desktop portal (started by the bus) has no GlobalShortcuts for sway:
    // said once, and the command line stays the way to the panel.
    const std::string_view noPortal = "hotkey: no GlobalShortcuts portal binding (";
    EXPECT_TRUE(waitFor([&] { return contains(quillbin->log(), noPortal); }, kDeadline)) << quillbin->log();
    const std::string log = quillbin->log();
    EXPECT_EQ(log.find(noPortal), log.rfind(noPortal)) << log;
    // Without XWayland there is no key tap: expected, so not an error.
    EXPECT_FALSE(contains(log, "event tap could not be created")) << log;
    EXPECT_TRUE(contains(log, "event tap not offered in this session")) << log;
}

TEST_F(Wayland, EntryChosenInThePanelIsPastedIntoFootByteForByte) {
    const fs::path pastedFile = session->root() / "pasted.txt";
    ASSERT_TRUE(startFoot("cat > '" + pastedFile.string() + "'"));
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);

    const std::string text = "붙여넣을 글: 한글 ✓ \"따옴표\" $HOME\n둘째 줄\n";
    Process* copy = wlCopy(text);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(waitForTopText(text)) << quillbin->log();
    copy->stop();

    // The compositor's key binding would run this; the panel takes the focus.
    const auto toggled = run("toggle", {QUILLBIN_BINARY, "--toggle-panel"});
    ASSERT_TRUE(toggled) << "quillbin --toggle-panel hung";
    ASSERT_TRUE(waitFor([&] { return hasFocus("quillbin"); }, kDeadline)) << *toggled << quillbin->log();
    ASSERT_TRUE(run("wtype", {"wtype", "-k", "Return"}));

    EXPECT_TRUE(waitFor([&] { return fileText(pastedFile) == text; }, kDeadline))
        << "pasted: [" << fileText(pastedFile) << "]\n"
        << quillbin->log();
}

TEST_F(Wayland, ThePanelFloatsCentredOnThePointerInsteadOfTakingATile) {
    ASSERT_TRUE(startFoot("sleep 1000"));
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "sway: the panel floats and opens at the pointer"); },
                        kDeadline))
        << quillbin->log();

    ASSERT_TRUE(run("cursor", {"swaymsg", "seat", "-", "cursor", "set", "900", "500"}));
    // The command line reaches the program once its start-up has got that far.
    ASSERT_TRUE(waitFor(
        [&] { return !contains(run("toggle", {QUILLBIN_BINARY, "--toggle-panel"}).value_or("?"), "not running"); },
        kDeadline));
    ASSERT_TRUE(waitFor([&] { return hasFocus("quillbin"); }, kDeadline)) << quillbin->log();
    std::optional<json::object> rect;
    ASSERT_TRUE(waitFor([&] { return (rect = floatingRect("quillbin")).has_value(); }, kDeadline))
        << *run("swaymsg", {"swaymsg", "-t", "get_tree"});
    const auto x = rect->at("x").to_number<int>(), y = rect->at("y").to_number<int>();
    const auto width = rect->at("width").to_number<int>(), height = rect->at("height").to_number<int>();
    EXPECT_LT(width, 1280);
    EXPECT_NEAR(x + width / 2, 900, 2) << json::serialize(*rect);
    EXPECT_NEAR(y + height / 2, 500, 2) << json::serialize(*rect);
    // foot keeps the whole workspace.
    EXPECT_FALSE(floatingRect("e2e-foot").has_value());
}

TEST_F(Wayland, TogglePanelWithoutARunningInstanceSaysSo) {
    const auto output = run("toggle", {QUILLBIN_BINARY, "--toggle-panel"});
    ASSERT_TRUE(output);
    EXPECT_TRUE(contains(*output, "Quillbin is not running in this session.")) << *output;
}

// A program that copies and ends its connection at once, again and again: its
// copy and its end arrive together while this program starts reading.
TEST_F(Wayland, ProgramsThatCopyAndQuitAtOnceFiftyTimesInARowLeaveTheNextCopyRecorded) {
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    const auto rounds = run("source", {QUILLBIN_WAYLAND_SOURCE, "--rounds", "50", "--exit-at-once", "곧 사라질 글"});
    ASSERT_TRUE(rounds) << "the copying program hung";
    EXPECT_TRUE(quillbin->running()) << quillbin->log();

    const std::string text = "그다음 복사";
    Process* copy = wlCopy(text);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(waitForTopText(text)) << quillbin->log();
    EXPECT_TRUE(quillbin->running()) << quillbin->log();
    EXPECT_FALSE(contains(quillbin->log(), "connection to the compositor was lost")) << quillbin->log();
}

// A session's end right after a copy (SIGTERM as the copy lands, and as it is
// being read): the copy is finished, recorded and saved, and the quit is clean.
TEST_F(Wayland, ACopyMadeOrBeingReadWhenSigtermComesIsSaved) {
    for (const std::string option : {"--term-after-copy", "--term-when-asked"}) {
        SCOPED_TRACE(option);
        fs::remove(historyFile());
        Process* quillbin = startWaylandQuillbin("quillbin" + option);
        ASSERT_TRUE(quillbin);
        ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "clipboard capture on"); }, kDeadline))
            << quillbin->log();
        const std::string text = "끝나기 직전의 복사 " + option;
        Process* source =
            session->start("source" + option, {QUILLBIN_WAYLAND_SOURCE, option, std::to_string(quillbin->pid()), text});
        ASSERT_TRUE(source);
        EXPECT_EQ(quillbin->wait(kDeadline), 0) << quillbin->log();
        const auto entries = history();
        ASSERT_TRUE(entries) << quillbin->log();
        EXPECT_EQ(entriesWithText(*entries, text).size(), 1u) << quillbin->log();
        source->stop();
    }
}

// A 300 MB text beside a small HTML: the text is left out, and said.
TEST_F(Wayland, AFormOverItsBoundIsLeftOutAndSaidWhileTheProgramStaysConnected) {
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    Process* source = session->start(
        "source", {QUILLBIN_WAYLAND_SOURCE, "--size", "300000000", "--html", "<p>작은 HTML</p>", "큰 글 "});
    ASSERT_TRUE(source);
    EXPECT_TRUE(waitFor(
        [&] {
            return contains(quillbin->log(),
                            "left out of the copy: text/plain;charset=utf-8 (over 33554432 bytes)");
        },
        kDeadline))
        << quillbin->log();
    source->stop();
    const std::string text = "큰 복사 다음의 글";
    Process* copy = wlCopy(text);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(waitForTopText(text)) << quillbin->log();
    EXPECT_TRUE(quillbin->running()) << quillbin->log();
    EXPECT_FALSE(contains(quillbin->log(), "connection to the compositor was lost")) << quillbin->log();
}

// Ten thousand made-up types: sway 1.7 writes the whole offer at once and drops
// a client whose socket fills, however fast that client reads. The program
// says so once, connects again, and records the next copy.
TEST_F(Wayland, AnOfferOfTenThousandTypesCostsAtMostAConnectionMadeAgain) {
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    Process* source = session->start("source", {QUILLBIN_WAYLAND_SOURCE, "--types", "10000", "만 개의 형식"});
    ASSERT_TRUE(source);
    EXPECT_TRUE(waitFor([&] { return contains(source->log(), "copied"); }, kDeadline)) << source->log();
    source->stop();
    const std::string text = "만 개 다음의 글";
    Process* copy = wlCopy(text);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(waitForTopText(text)) << quillbin->log();
    const std::string log = quillbin->log();
    EXPECT_TRUE(quillbin->running()) << log;
    const std::string_view lost = "Wayland: the connection to the compositor was lost";
    EXPECT_EQ(log.find(lost), log.rfind(lost)) << "said once at most\n" << log;
}

// KeePassXC (Qt 5 on Wayland) copies an entry's password with its secret mark.
// Its password never reaches the history, and once KeePassXC is gone the
// clipboard is empty: neither the password nor the older copy is offered.
// (KeePassXC 2.7.4's own "clear clipboard after" leaves the password in place
// under sway whether or not this program runs, so its exit is what ends the copy.)
TEST_F(Wayland, APasswordCopiedInKeePassXCIsNeverRecordedNorOfferedOnceItsProgramIsGone) {
    const fs::path database = session->root() / "passwords.kdbx";
    const std::string password = "S3cret-비밀번호";
    ASSERT_TRUE(run("db", {"sh", "-c", "printf 'pw\\npw\\n' | keepassxc-cli db-create -p '" + database.string() + "'"}));
    ASSERT_TRUE(run("entry", {"sh", "-c", "printf 'pw\\n" + password + "\\n' | keepassxc-cli add -p '" +
                                              database.string() + "' 메일"}));
    const fs::path config = session->configHome() / "keepassxc";
    fs::create_directories(config);
    std::ofstream(config / "keepassxc.ini") << "[General]\nConfigVersion=2\n\n[GUI]\nCheckForUpdates=false\n\n"
                                               "[Security]\nClearClipboard=true\nClearClipboardTimeout=5\n";

    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    const std::string older = "예전에 복사한 글";
    Process* copy = wlCopy(older);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(waitForTopText(older)) << quillbin->log();
    copy->stop();

    // The database's password on standard input, from a file: the program is
    // the process started, so stopping it stops KeePassXC.
    const fs::path passwordFile = writeFile("password", "pw");
    Process* keepassxc = session->start(
        "keepassxc",
        {"sh", "-c", "exec keepassxc --pw-stdin '" + database.string() + "' < '" + passwordFile.string() + "'"},
        {"QT_QPA_PLATFORM=wayland"});
    ASSERT_TRUE(keepassxc);
    const std::string appId = "org.keepassxc.KeePassXC";
    ASSERT_TRUE(waitFor([&] { return hasFocus(appId); }, kDeadline)) << keepassxc->log();
    // Ctrl+C on the unlocked database copies the selected entry's password,
    // once the entry list is up.
    std::string types;
    ASSERT_TRUE(waitFor(
        [&] {
            run("wtype", {"wtype", "-M", "ctrl", "-k", "c", "-m", "ctrl"});
            types = run("wl-paste", {"wl-paste", "--list-types"}).value_or("");
            return contains(types, "x-kde-passwordManagerHint");
        },
        kDeadline))
        << types << keepassxc->log();
    EXPECT_EQ(run("wl-paste", {"wl-paste", "--no-newline"}), password);

    keepassxc->stop(10s);
    // The program has answered the empty clipboard: by leaving it so.
    EXPECT_TRUE(waitFor([&] { return contains(quillbin->log(), "its copy is not kept, so the clipboard stays empty"); },
                        kDeadline))
        << quillbin->log();
    const auto left = run("wl-paste", {"wl-paste", "--list-types"}).value_or("?");
    EXPECT_TRUE(contains(left, "No selection")) << left;
    const std::string probe = "비밀 다음의 복사";
    Process* next = wlCopy(probe);
    ASSERT_TRUE(next);
    ASSERT_TRUE(waitForTopText(probe)) << quillbin->log();
    const auto history = this->history();
    ASSERT_TRUE(history);
    EXPECT_TRUE(entriesWithText(*history, password).empty());
    EXPECT_FALSE(contains(boost::json::serialize(*history), "S3cret")) << boost::json::serialize(*history);
    EXPECT_TRUE(quillbin->running());
}

// Copies `text`, opens `editor` on an empty file, chooses the entry in the
// panel, and has the editor save the file to see what landed.
void Wayland::pasteChosenEntryInto(const Editor& editor, const std::string& text) {
    Process* quillbin = startWaylandQuillbin();
    ASSERT_TRUE(quillbin);
    Process* copy = wlCopy(text);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(waitForTopText(text)) << quillbin->log();
    copy->stop();

    const fs::path file = writeFile(editor.program + ".txt", "");
    Process* program = session->start(editor.program, {editor.program, file.string()});
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return hasFocus(editor.program); }, kDeadline)) << program->log();
    ASSERT_TRUE(run("toggle", {QUILLBIN_BINARY, "--show-panel"}));
    ASSERT_TRUE(waitFor([&] { return hasFocus("quillbin"); }, kDeadline)) << quillbin->log();
    ASSERT_TRUE(run("wtype", {"wtype", "-k", "Return"}));
    ASSERT_TRUE(waitFor([&] { return hasFocus(editor.program); }, kDeadline));

    std::vector<std::string> save{"wtype"};
    save.insert(save.end(), editor.saveKeys.begin(), editor.saveKeys.end());
    EXPECT_TRUE(waitFor(
        [&] {
            run("wtype", save);
            return fileText(file) == text + editor.savedEnd;
        },
        kDeadline))
        << "saved: [" << fileText(file) << "]\n"
        << quillbin->log() << program->log();
}

// The chosen entry typed into a real Qt editor, FeatherPad (which ends the
// file it saves with a line break).
TEST_F(Wayland, EntryChosenInThePanelIsPastedIntoFeatherPad) {
    pasteChosenEntryInto({"featherpad", {"-M", "ctrl", "-k", "s", "-m", "ctrl"}, "\n"}, "편집기에 붙일 글 ✓ 둘째 단어");
}

// The chosen entry typed into a GTK 3 editor, Mousepad. GTK 3 leaves a
// keymap's highest key code out when it matches shortcuts: the virtual
// keyboard's Insert is not the highest, and the test's own Ctrl+S (wtype)
// carries a second key, typed after it, for the same reason.
TEST_F(Wayland, EntryChosenInThePanelIsPastedIntoMousepad) {
    pasteChosenEntryInto({"mousepad", {"-M", "ctrl", "-k", "s", "-m", "ctrl", "-k", "Shift_R"}, ""},
                         "GTK 3 편집기에 붙일 글 ✓");
}

// weston offers neither data-control nor a virtual keyboard, as GNOME.
class WaylandWithoutDataControl : public QuillbinSession {
protected:
    XSession::Kind sessionKind() const override { return XSession::Kind::weston; }
};

TEST_F(WaylandWithoutDataControl, StartsAndSaysOnceWhatDoesNotWorkAndWhy) {
    ASSERT_TRUE(startDunst(*session));
    Process* quillbin = startQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "start: accessibility trusted="); }, kDeadline))
        << quillbin->log();
    const std::string log = quillbin->log();
    EXPECT_TRUE(contains(log, "clipboard capture off, paste off")) << log;
    EXPECT_TRUE(contains(log, "offers no data-control protocol")) << log;
    // Untrusted is what puts the warning mark on the tray icon and the ⚠️ entry in its menu.
    EXPECT_TRUE(contains(log, "start: accessibility trusted=false")) << log;

    auto displayed = [&] {
        return std::atoi(runClient(*session, {"dunstctl", "count", "displayed"}).value_or("-1").c_str());
    };
    ASSERT_TRUE(waitFor([&] { return displayed() == 1; }, kDeadline)) << quillbin->log();
    ASSERT_TRUE(runClient(*session, {"dunstctl", "close-all"}));
    const auto history = runClient(*session, {"dunstctl", "history"}).value_or("");
    EXPECT_TRUE(contains(history, "클립보드 기록과 자동 붙여넣기가 꺼져 있어요")) << history;
    EXPECT_TRUE(contains(history, "data-control")) << history;

    // Still answering, and the panel still opens.
    const auto shown = runClient(*session, {QUILLBIN_BINARY, "--show-panel"});
    EXPECT_TRUE(shown && shown->empty()) << shown.value_or("hung");
    EXPECT_TRUE(quillbin->running()) << quillbin->log();
    EXPECT_EQ(displayed(), 0) << "told once only";
}

}  // namespace
}  // namespace quillbin::e2e

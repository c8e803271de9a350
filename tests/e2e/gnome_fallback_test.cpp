// The real program under GNOME on Wayland without its shell extension: a
// nested GNOME Shell 43 where the X11 back end runs through XWayland, with real
// programs (gnome-text-editor, KeePassXC) and keys typed through the X server
// the nested shell's window is on.
#include <fstream>

#include "gnome_shell_queries.h"
#include "notification_server.h"
#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

constexpr const char* kReloginTitle = "로그아웃했다가 다시 로그인하면 설정이 끝나요";

class GnomeWithoutExtension : public QuillbinSession {
protected:
    XSession::Kind sessionKind() const override { return XSession::Kind::gnome; }
    XSession::GnomeExtension gnomeExtension() const override { return XSession::GnomeExtension::absent; }
    std::chrono::seconds testDeadline() const override {
        return e2eTestDeadline(std::chrono::seconds(QUILLBIN_GNOME_E2E_TIMEOUT_S));
    }

    Process* startFallbackQuillbin() {
        Process* quillbin = startQuillbin(
            "quillbin", {"QUILLBIN_TEST_LOG_CLIPBOARD=1", "QUILLBIN_TEST_LOG_ALERTS=1", "QUILLBIN_TEST_LOG_PANEL=1"});
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "without Quillbin's shell extension"); },
                                        kDeadline))
            << (quillbin ? quillbin->log() : "");
        return quillbin;
    }

    // Waits until a window of one of these classes has the keyboard focus.
    bool focused(std::initializer_list<std::string_view> windowClasses) {
        return waitFor(
            [&] {
                const std::string focus = gnome_shell::focusedWindowClass(*session);
                return std::find(windowClasses.begin(), windowClasses.end(), focus) != windowClasses.end();
            },
            3 * kDeadline);
    }

    // gnome-text-editor (GTK 4, Wayland), with the keyboard focus.
    Process* startTextEditor() {
        Process* editor = session->start("gnome-text-editor", {"gnome-text-editor", "--standalone", "--new-window"},
                                         {"GDK_BACKEND=wayland"});
        EXPECT_TRUE(editor && focused({"org.gnome.TextEditor"})) << (editor ? editor->log() : "");
        return editor;
    }

    bool keys(const std::vector<std::string>& args) { return session->pressOnHost(args); }
    bool typeText(const std::string& text) { return keys({"type", "--delay", "30", text}); }
    // Selects the editor's text and copies it, as a person does.
    bool copyAll() { return keys({"key", "--delay", "40", "ctrl+a", "ctrl+c"}); }

    std::string editorTitle() {
        const auto title = gnome_shell::eval(*session, "global.display.focus_window?.get_title() ?? ''");
        return title && title->is_string() ? std::string(title->as_string()) : std::string();
    }

    // An X11 Qt program's copy of `text`, recorded.
    void recordedCopy(Process* quillbin, const std::string& text) {
        Process* owner = session->start("copy-" + std::to_string(++copies_), {QUILLBIN_OFFER_CLIENT, "--text", text},
                                        {"QT_QPA_PLATFORM=xcb"});
        ASSERT_TRUE(owner && waitFor([&] { return contains(owner->log(), "offered"); }, kDeadline));
        ASSERT_TRUE(waitForTopText(text)) << quillbin->log();
    }

    // Once the program that made a copy of `secret` has gone, GNOME puts its
    // text back and this program puts the latest recorded copy in its place:
    // the secret is never on the clipboard again, never recorded.
    void expectSecretGone(Process* quillbin, const std::string& secret) {
        std::optional<std::string> text;
        std::string latest;
        EXPECT_TRUE(waitFor(
            [&] {
                const auto entries = history();
                const auto* top = entries && !entries->empty() && (*entries)[0].is_object()
                                      ? (*entries)[0].as_object().if_contains("text")
                                      : nullptr;
                latest = top && top->is_string() ? std::string(top->as_string()) : "";
                text = gnome_shell::clipboardText(*session);
                return text == latest;
            },
            kDeadline))
            << text.value_or("(no text)") << " / " << latest << "\n" << quillbin->log();
        EXPECT_NE(text, secret);
        EXPECT_EQ(occurrences(quillbin->log(), "test-hook: GNOME's put-back replaced"), ++putBacks_) << quillbin->log();
        // The watch is over: the next copy is recorded as any.
        recordedCopy(quillbin, "after the secret");
        const auto entries = history();
        ASSERT_TRUE(entries);
        EXPECT_TRUE(entriesWithText(*entries, secret).empty()) << json::serialize(*entries);
        EXPECT_FALSE(contains(fileText(historyFile()), secret));
        EXPECT_TRUE(quillbin->running());
    }

private:
    int copies_ = 0;
    std::size_t putBacks_ = 0;
};

// The X11 back end through XWayland records what GNOME passes on, and one
// notification says what is missing and what to do, once.
TEST_F(GnomeWithoutExtension, RecordsThroughXWaylandAndSaysWhatIsMissingOnce) {
    ASSERT_TRUE(startTextEditor());
    Process* quillbin = startFallbackQuillbin();
    ASSERT_TRUE(quillbin);
    EXPECT_TRUE(waitFor([&] { return has(gnome_shell::notificationTitles(*session), kReloginTitle); }, kDeadline))
        << quillbin->log();
    ASSERT_TRUE(session->shellEval("global.display.focus_window.activate(global.get_current_time())"));
    ASSERT_TRUE(typeText("through XWayland"));
    ASSERT_TRUE(copyAll());
    EXPECT_TRUE(waitForTopText("through XWayland")) << quillbin->log();
    const auto titles = gnome_shell::notificationTitles(*session);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), kReloginTitle), 1) << ::testing::PrintToString(titles);
    EXPECT_TRUE(quillbin->running());
}

// Choosing an entry leaves it on the clipboard for Ctrl+V, and says so once,
// in words that claim no paste: nothing is typed into the editor.
TEST_F(GnomeWithoutExtension, ChoosingAnEntryLeavesItOnTheClipboardAndSaysSoOnce) {
    ASSERT_TRUE(startTextEditor());
    Process* quillbin = startFallbackQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(session->shellEval("global.display.focus_window.activate(global.get_current_time())"));
    ASSERT_TRUE(typeText("first"));
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText("first")) << quillbin->log();
    ASSERT_TRUE(typeText("second"));
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText("second")) << quillbin->log();

    // Opens the panel, finds the entry by its text and chooses it.
    const auto choose = [&](const std::string& entry) {
        // The hotkey is the user's own shortcut here: the command it runs.
        const auto toggled = runClient(*session, {QUILLBIN_BINARY, "--toggle-panel"});
        ASSERT_TRUE(toggled);
        ASSERT_TRUE(focused({"Quillbin", "quillbin"})) << gnome_shell::focusedWindowClass(*session);
        // Typed again from an empty search when the panel took the focus
        // after the first keys had gone.
        ASSERT_TRUE(waitFor(
            [&] {
                keys({"key", "--repeat", "12", "BackSpace"});
                typeText(entry);
                return waitFor(
                    [&] { return contains(quillbin->log(), "test-hook: panel query=" + entry + "\n"); }, 3s);
            },
            kDeadline))
            << quillbin->log();
        ASSERT_TRUE(keys({"key", "Return"}));
    };
    // What a program pasting gets.
    std::optional<std::string> text;
    const auto clipboardHolds = [&](const std::string& expected) {
        return waitFor([&] { return (text = gnome_shell::clipboardText(*session)) == expected; }, kDeadline);
    };
    choose("first");
    EXPECT_TRUE(clipboardHolds("first")) << text.value_or("(no text)") << "\n" << quillbin->log();
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "test-hook: alert 클립보드에 복사했어요"); }, kDeadline))
        << quillbin->log();
    // The alert's OK, once the alert has the focus.
    const auto alertFocused = [&] {
        const auto type = gnome_shell::eval(
            *session, "[3, 4].includes(global.display.focus_window?.get_window_type()) && "
                      "global.display.focus_window.get_title() === 'Quillbin'");
        return type && *type == json::value(true);
    };
    ASSERT_TRUE(waitFor(alertFocused, kDeadline));
    ASSERT_TRUE(keys({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return !alertFocused(); }, kDeadline));

    choose("second");
    EXPECT_TRUE(clipboardHolds("second")) << text.value_or("(no text)") << "\n" << quillbin->log();
    const std::string log = quillbin->log();
    EXPECT_EQ(occurrences(log, "test-hook: alert "), 1u) << log;
    // Nothing was typed: the editor still holds what was written last.
    ASSERT_TRUE(focused({"org.gnome.TextEditor"}));
    EXPECT_TRUE(editorTitle().starts_with("second")) << editorTitle();
    EXPECT_TRUE(quillbin->running());
}

// KeePassXC (Qt 5, which GNOME runs through XWayland) copies a password with
// its secret mark; when it exits, GNOME puts the plain text back unmarked.
TEST_F(GnomeWithoutExtension, APasswordCopiedInKeePassXCIsNeitherRecordedNorLeftOnTheClipboardWhenItExits) {
    const fs::path database = session->root() / "passwords.kdbx";
    const std::string password = "S3cret-비밀번호";
    ASSERT_TRUE(runClient(*session, {"sh", "-c", "printf 'pw\\npw\\n' | keepassxc-cli db-create -p '" +
                                                     database.string() + "'"},
                          kDeadline));
    ASSERT_TRUE(runClient(*session, {"sh", "-c", "printf 'pw\\n" + password + "\\n' | keepassxc-cli add -p '" +
                                                     database.string() + "' 메일"},
                          kDeadline));
    const fs::path config = session->configHome() / "keepassxc";
    fs::create_directories(config);
    // Its own clearing off: the copy ends by the program's exit.
    std::ofstream(config / "keepassxc.ini") << "[General]\nConfigVersion=2\n\n[GUI]\nCheckForUpdates=false\n\n"
                                               "[Security]\nClearClipboard=false\n";

    Process* quillbin = startFallbackQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_NO_FATAL_FAILURE(recordedCopy(quillbin, "before the password"));

    const fs::path passwordFile = writeFile("password", "pw");
    Process* keepassxc = session->start(
        "keepassxc",
        {"sh", "-c", "exec keepassxc --pw-stdin '" + database.string() + "' < '" + passwordFile.string() + "'"},
        {"QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(keepassxc && focused({"keepassxc", "KeePassXC"})) << gnome_shell::focusedWindowClass(*session) << keepassxc->log();
    // Ctrl+C on the unlocked database copies the selected entry's password,
    // once the entry list is up.
    ASSERT_TRUE(waitFor(
        [&] {
            keys({"key", "ctrl+c"});
            return waitFor([&] { return has(gnome_shell::clipboardTypes(*session), "x-kde-passwordManagerHint"); },
                           1s);
        },
        kDeadline))
        << keepassxc->log();
    keepassxc->stop(10s);
    expectSecretGone(quillbin, password);
}

// A secret copy made on Wayland by Qt and by GTK 3 (GTK 4 serves type names
// without a "/" empty), and through XWayland by Qt: GNOME puts its text back
// when its program exits, with no sign over X11 of a Wayland program's end.
TEST_F(GnomeWithoutExtension, SecretCopiesOfQtAndGtk3ProgramsAreNeitherRecordedNorLeftOnTheClipboardWhenTheyExit) {
    Process* quillbin = startFallbackQuillbin();
    ASSERT_TRUE(quillbin);
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        std::string env;
        std::string ready;  // what the program prints once it has copied
    };
    const std::string mark = "x-kde-passwordManagerHint";
    for (const auto& c : {
             Case{"qt-wayland",
                  {QUILLBIN_OFFER_CLIENT, "--window", "secret-owner", "--text", "hunter2 qt-wayland", "--data", mark,
                   "secret"},
                  "QT_QPA_PLATFORM=wayland", "offered"},
             Case{"qt-xcb", {QUILLBIN_OFFER_CLIENT, "--text", "hunter2 qt-xcb", "--data", mark, "secret"},
                  "QT_QPA_PLATFORM=xcb", "offered"},
             Case{"gtk3-wayland",
                  {"/usr/bin/python3", QUILLBIN_GTK_COPIER, "--window", "--mark", mark + "=secret", "hunter2 gtk3-wayland"},
                  "GDK_BACKEND=wayland", "copied 1"},
         }) {
        SCOPED_TRACE(c.name);
        const std::string before = "before the secret of " + c.name;
        ASSERT_NO_FATAL_FAILURE(recordedCopy(quillbin, before));
        Process* secret = session->start("secret-" + c.name, c.argv, {c.env});
        ASSERT_TRUE(secret && waitFor([&] { return contains(secret->log(), c.ready); }, kDeadline))
            << (secret ? secret->log() : "");
        ASSERT_TRUE(waitFor([&] { return has(gnome_shell::clipboardTypes(*session), mark); }, kDeadline));
        secret->stop();
        ASSERT_NO_FATAL_FAILURE(expectSecretGone(quillbin, "hunter2 " + c.name));
        EXPECT_EQ(entriesWithText(*history(), before).size(), 1u);
    }
}

}  // namespace
}  // namespace quillbin::e2e

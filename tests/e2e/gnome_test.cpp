// The real program under GNOME on Wayland: a nested GNOME Shell 43 with
// Quillbin's shell extension, real programs (gnome-text-editor, GTK 4;
// Mousepad and GTK's own clipboard code, GTK 3) and key presses through the X
// server the nested shell's window is on.
#include <boost/json.hpp>

#include <cmath>

#include "gnome_shell_queries.h"
#include "notification_server.h"
#include "quillbin_session.h"
#include "test_images.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

constexpr const char* kExtensionUuid = "quillbin@quillbin.github.io";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class Gnome : public QuillbinSession {
protected:
    XSession::Kind sessionKind() const override { return XSession::Kind::gnome; }
    std::chrono::seconds testDeadline() const override {
        return e2eTestDeadline(std::chrono::seconds(QUILLBIN_GNOME_E2E_TIMEOUT_S));
    }

    // A value the shell computes, as JSON; nothing when it did not answer.
    std::optional<json::value> eval(const std::string& script) { return gnome_shell::eval(*session, script); }

    std::string focusedWindowClass() { return gnome_shell::focusedWindowClass(*session); }

    // Keys typed on the X server under the nested shell, as from a keyboard.
    bool keys(const std::vector<std::string>& args) { return session->pressOnHost(args); }

    // gnome-text-editor (GTK 4, Wayland), with the keyboard focus.
    Process* startTextEditor() {
        Process* editor = session->start("gnome-text-editor", {"gnome-text-editor", "--standalone", "--new-window"},
                                         {"GDK_BACKEND=wayland"});
        // GTK 4 draws in software here: on a loaded machine its start takes long.
        EXPECT_TRUE(editor && waitFor([&] { return focusedWindowClass() == "org.gnome.TextEditor"; }, 3 * kDeadline))
            << (editor ? editor->log() : "");
        return editor;
    }

    Process* startGnomeQuillbin(const std::string& platform = "through Quillbin's shell extension") {
        Process* quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_HOTKEY=1", "QUILLBIN_TEST_LOG_PANEL=1"});
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), platform); }, kDeadline))
            << (quillbin ? quillbin->log() : "");
        return quillbin;
    }

    // Selects the editor's text and copies it, as a person does.
    bool copyAll() { return keys({"key", "--delay", "40", "ctrl+a", "ctrl+c"}); }
    bool typeText(const std::string& text) { return keys({"type", "--delay", "30", text}); }

    // The focused window's title and frame, and the pointer, as the shell has them.
    std::optional<json::object> focusAndPointer() {
        const auto value = eval(
            "(() => { const w = global.display.focus_window; const r = w?.get_frame_rect();"
            " const [x, y] = global.get_pointer();"
            " return {title: w?.get_title() ?? '', x: r?.x ?? 0, y: r?.y ?? 0, width: r?.width ?? 0,"
            " height: r?.height ?? 0, pointerX: x, pointerY: y}; })()");
        if (!value || !value->is_object()) return std::nullopt;
        return value->as_object();
    }

    std::vector<std::string> notificationTitles() { return gnome_shell::notificationTitles(*session); }

    // The clipboard's text as a program pasting it would get it.
    std::optional<std::string> clipboardText() { return gnome_shell::clipboardText(*session); }

    std::string focusedTitle() {
        const auto value = eval("global.display.focus_window?.get_title() ?? ''");
        return value && value->is_string() ? std::string(value->as_string()) : std::string();
    }

    // The GTK 3 copier (gtk_copier.py) as a Wayland program with a window of
    // its own, which copies once it has the keyboard focus.
    Process* gtkCopier(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/python3", QUILLBIN_GTK_COPIER, "--window"};
        argv.insert(argv.end(), args.begin(), args.end());
        Process* copier = session->start("gtk-copier-" + std::to_string(++copiers_), argv, {"GDK_BACKEND=wayland"});
        EXPECT_TRUE(copier && waitFor([&] { return contains(copier->log(), "copied 1"); }, kDeadline))
            << (copier ? copier->log() : "");
        return copier;
    }

    // Opens the panel with the hotkey and waits until it has the keyboard focus.
    bool openPanel() {
        return keys({"key", "super+shift+v"}) && waitFor([&] { return focusedTitle() == "Quillbin"; }, kDeadline);
    }

    std::vector<std::string> clipboardTypes() { return gnome_shell::clipboardTypes(*session); }

private:
    int copiers_ = 0;
};

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The harness itself: the shell came up (restarted if a start hung), the
// overview is closed, Quillbin's extension runs, and it refuses a caller that
// is not the program.
TEST_F(Gnome, ExtensionRunsInTheNestedShellAndAnswersOnlyQuillbin) {
    const auto state = eval(std::string("Main.extensionManager.lookup('") + kExtensionUuid + "')?.state ?? -1");
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, json::value(1)) << "1 is ENABLED; the shell says " << json::serialize(*state) << "\n"
                                      << session->compositorProcess()->log();
    EXPECT_EQ(eval("Main.overview.visible"), json::value(false));

    const auto refused = runClient(*session, {"dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell",
                                              "/io/github/quillbin/Quillbin/Shell",
                                              "io.github.quillbin.Quillbin.Shell1.GetSelection", "string:clipboard"});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(contains(*refused, "org.freedesktop.DBus.Error.AccessDenied")) << *refused;
}

// Keys reach a real GNOME program through the nested shell, and its copy
// reaches the shell's clipboard.
TEST_F(Gnome, KeysTypedReachGnomeTextEditorAndItsCopyReachesTheShell) {
    ASSERT_TRUE(startTextEditor());
    ASSERT_TRUE(keys({"type", "--delay", "20", "nested shell"}));
    ASSERT_TRUE(keys({"key", "ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(waitFor([&] { return has(clipboardTypes(), "text/plain;charset=utf-8"); }, kDeadline));
}

// The shell extension sees the GTK 4 editor's copy; Quillbin reads it through
// a pipe the extension writes into.
TEST_F(Gnome, CopyInGnomeTextEditorIsRecordedThroughTheExtension) {
    ASSERT_TRUE(startTextEditor());
    Process* quillbin = startGnomeQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(session->shellEval("global.display.focus_window.activate(global.get_current_time())"));
    ASSERT_TRUE(typeText("GNOME copy 1"));
    ASSERT_TRUE(copyAll());
    EXPECT_TRUE(waitForTopText("GNOME copy 1")) << quillbin->log();
    EXPECT_TRUE(quillbin->running());
}

// The hotkey, bound by the shell, opens the panel with the keyboard focus,
// centred on the pointer; Return pastes the chosen entry into the editor.
TEST_F(Gnome, HotkeyOpensThePanelAtThePointerAndReturnPastesIntoTheEditor) {
    ASSERT_TRUE(startTextEditor());
    Process* quillbin = startGnomeQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(typeText("first"));
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText("first")) << quillbin->log();
    ASSERT_TRUE(typeText("second"));
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText("second")) << quillbin->log();
    ASSERT_TRUE(keys({"key", "ctrl+a", "BackSpace"}));

    ASSERT_TRUE(keys({"mousemove", "500", "350"}));
    ASSERT_TRUE(keys({"key", "super+shift+v"}));
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "test-hook: hotkey pressed"); }, kDeadline))
        << quillbin->log();
    std::optional<json::object> shown;
    ASSERT_TRUE(waitFor(
        [&] {
            shown = focusAndPointer();
            return shown && shown->at("title") == "Quillbin" && shown->at("width").to_number<double>() > 0;
        },
        kDeadline))
        << (shown ? json::serialize(*shown) : "") << quillbin->log();
    // Centred on the pointer (the panel fits on the screen there).
    EXPECT_TRUE(waitFor(
        [&] {
            shown = focusAndPointer();
            if (!shown) return false;
            const double centreX = shown->at("x").to_number<double>() + shown->at("width").to_number<double>() / 2;
            const double centreY = shown->at("y").to_number<double>() + shown->at("height").to_number<double>() / 2;
            return std::abs(centreX - shown->at("pointerX").to_number<double>()) <= 2 &&
                   std::abs(centreY - shown->at("pointerY").to_number<double>()) <= 2;
        },
        kDeadline))
        << json::serialize(*shown);

    // The second row is the older copy.
    ASSERT_TRUE(keys({"key", "Down", "Return"}));
    // The editor names its window after the document's first line.
    EXPECT_TRUE(waitFor(
        [&] {
            const auto title = eval("global.display.focus_window?.get_title() ?? ''");
            return title && title->is_string() && title->as_string().starts_with("first");
        },
        kDeadline))
        << quillbin->log();
    ASSERT_TRUE(typeText(" end"));
    ASSERT_TRUE(copyAll());
    EXPECT_TRUE(waitForTopText("first end")) << quillbin->log();
}

// A password manager's copy carries the secret mark; when its program exits,
// GNOME itself puts the plain text back without the mark. Neither copy is
// recorded, and the latest recorded copy takes the place of GNOME's: for an
// X11 Qt program (GNOME restores X11 and Wayland copies alike) and a GTK 3
// program on Wayland.
TEST_F(Gnome, SecretCopyIsNeitherRecordedNorLeftOnTheClipboardWhenItsProgramExits) {
    Process* quillbin = startGnomeQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(startTextEditor());
    ASSERT_TRUE(typeText("before"));
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText("before")) << quillbin->log();

    Process* secret = session->start("secret-owner",
                                     {QUILLBIN_OFFER_CLIENT, "--text", "hunter2 secret",
                                      "--data", "x-kde-passwordManagerHint", "secret"},
                                     {"QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(secret && waitFor([&] { return contains(secret->log(), "offered"); }, kDeadline))
        << (secret ? secret->log() : "");
    ASSERT_TRUE(waitFor([&] { return has(clipboardTypes(), "x-kde-passwordManagerHint"); }, kDeadline));
    secret->stop();
    // GNOME's copy of the text comes and goes: the latest recorded copy is back.
    std::optional<std::string> text;
    EXPECT_TRUE(waitFor([&] { return (text = clipboardText()) == "before"; }, kDeadline))
        << text.value_or("(no text)") << "\n" << quillbin->log();

    // The same from a GTK 3 program on Wayland (GTK 4 serves names without a
    // "/" empty, so a password manager's mark does not survive it).
    Process* gtkSecret = gtkCopier({"--mark", "x-kde-passwordManagerHint=secret", "hunter3 gtk secret"});
    ASSERT_TRUE(gtkSecret);
    ASSERT_TRUE(waitFor([&] { return has(clipboardTypes(), "x-kde-passwordManagerHint"); }, kDeadline));
    gtkSecret->stop();
    EXPECT_TRUE(waitFor([&] { return (text = clipboardText()) == "before"; }, kDeadline))
        << text.value_or("(no text)") << "\n" << quillbin->log();

    const auto entries = history();
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entriesWithText(*entries, "hunter2 secret").empty()) << json::serialize(*entries);
    EXPECT_TRUE(entriesWithText(*entries, "hunter3 gtk secret").empty()) << json::serialize(*entries);
    const std::string saved = fileText(historyFile());
    EXPECT_FALSE(contains(saved, "hunter2") || contains(saved, "hunter3"));
    EXPECT_TRUE(quillbin->running());
}

// Copies in GTK 3 programs on Wayland: a text in a real editor (Mousepad) and a
// picture are recorded and stay pasteable after their program has quit (the
// text put back by GNOME, the picture offered again by the program), and a
// copy with rich text chosen with Shift+Return reaches gnome-text-editor as
// plain text.
TEST_F(Gnome, Gtk3CopiesAreRecordedOutliveTheirProgramAndShiftReturnPastesPlainText) {
    Process* quillbin = startGnomeQuillbin();
    ASSERT_TRUE(quillbin);

    const std::string text = "GTK 3 편집기에서 복사 ✓";
    Process* mousepad = session->start("mousepad", {"mousepad", writeFile("mousepad.txt", text).string()},
                                       {"GDK_BACKEND=wayland"});
    ASSERT_TRUE(mousepad && waitFor([&] { return contains(focusedTitle(), "mousepad.txt"); }, 3 * kDeadline))
        << focusedTitle() << (mousepad ? mousepad->log() : "");
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText(text)) << quillbin->log();
    ASSERT_TRUE(keys({"key", "ctrl+q"}));
    ASSERT_TRUE(mousepad->wait(kDeadline).has_value()) << "Mousepad did not quit";
    std::optional<std::string> pasted;
    EXPECT_TRUE(waitFor([&] { return (pasted = clipboardText()) == text; }, kDeadline))
        << pasted.value_or("(no text)") << "\n" << quillbin->log();

    const fs::path png = session->root() / "picture.png";
    ASSERT_TRUE(writePng(Picture{}, png));
    Process* painter = gtkCopier({"@png:" + png.string()});
    ASSERT_TRUE(painter);
    const auto picture = waitForTopText("이미지 4×3");
    ASSERT_TRUE(picture) << quillbin->log();
    EXPECT_EQ(picture->at("kind"), "image");
    painter->stop();
    // GNOME puts back no picture: the program offers it again.
    EXPECT_TRUE(waitFor([&] { return has(clipboardTypes(), "image/png"); }, kDeadline)) << quillbin->log();

    const std::string rich = "굵은 글자 bold";
    Process* richCopier = gtkCopier({"--html", rich});
    ASSERT_TRUE(richCopier);
    const auto entry = waitForTopText(rich);
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_TRUE(entry->contains("html")) << json::serialize(*entry);
    richCopier->stop();
    ASSERT_TRUE(startTextEditor());
    ASSERT_TRUE(openPanel()) << focusedTitle() << quillbin->log();
    ASSERT_TRUE(keys({"key", "shift+Return"}));
    // The editor names its window after the document's first line.
    EXPECT_TRUE(waitFor([&] { return focusedTitle().starts_with(rich); }, kDeadline))
        << focusedTitle() << quillbin->log();
    EXPECT_FALSE(has(clipboardTypes(), "text/html"));
    ASSERT_TRUE(typeText(" end"));
    ASSERT_TRUE(copyAll());
    // What landed in the editor is the text itself, no markup around it.
    EXPECT_TRUE(waitForTopText(rich + " end")) << quillbin->log();
    const auto entries = history();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entriesWithText(*entries, text).size(), 1u) << json::serialize(*entries);
    EXPECT_TRUE(quillbin->running());
}

// The program's bus name carries both the shell extension's calls and the
// command line's (the history service): a copy read through the extension is
// listed by `quillbin list`, `quillbin paste` pastes it through the extension,
// and `quillbin --toggle-panel` opens the panel, which the extension places.
TEST_F(Gnome, TheCommandLineAndTheShellExtensionShareTheProgramsBusName) {
    ASSERT_TRUE(startTextEditor());
    Process* quillbin = startGnomeQuillbin();
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(typeText("over the bus"));
    ASSERT_TRUE(copyAll());
    ASSERT_TRUE(waitForTopText("over the bus")) << quillbin->log();

    const auto listed = runClient(*session, {QUILLBIN_BINARY, "list", "--dmenu"});
    ASSERT_TRUE(listed && contains(*listed, "\tover the bus")) << listed.value_or("(no answer)");
    const std::string id = listed->substr(0, listed->find('\t'));

    ASSERT_TRUE(keys({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(typeText("pasted "));
    ASSERT_TRUE(runClient(*session, {QUILLBIN_BINARY, "paste", id}));
    EXPECT_TRUE(waitFor([&] { return focusedTitle().starts_with("pasted over the bus"); }, kDeadline))
        << focusedTitle() << quillbin->log();

    ASSERT_TRUE(runClient(*session, {QUILLBIN_BINARY, "--toggle-panel"}));
    EXPECT_TRUE(waitFor([&] { return focusedTitle() == "Quillbin"; }, kDeadline)) << focusedTitle() << quillbin->log();
    EXPECT_TRUE(quillbin->running());
}

}  // namespace
}  // namespace quillbin::e2e

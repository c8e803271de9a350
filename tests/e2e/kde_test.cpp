// The real program in a headless KDE Plasma session: KWin 5.27 with its own
// kglobalaccel, the desktop portal with its KDE backend, wl-clipboard; key presses
// go through KWin's input handling (fake-input protocol) like a keyboard's.
#include <iostream>

#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// evdev key codes.
constexpr const char* kSuperShiftV = "125+42+47";  // KEY_LEFTMETA + KEY_LEFTSHIFT + KEY_V
constexpr const char* kKeyA = "30";
constexpr const char* kReturn = "28";

class Kde : public QuillbinSession {
protected:
    XSession::Kind sessionKind() const override { return XSession::Kind::kwin; }

    // Runs a short-lived client to its end; its output, or nothing if it failed or hung.
    std::optional<std::string> run(const std::string& name, std::vector<std::string> argv) {
        Process* client = session->start(name + "-" + std::to_string(++runs_), std::move(argv));
        if (!client) return std::nullopt;
        const auto status = client->wait(kDeadline);
        if (!status || *status != 0) return std::nullopt;
        return client->log();
    }

    bool press(const std::vector<std::string>& chords) {
        std::vector<std::string> argv{QUILLBIN_KWIN_FAKE_KEYS};
        argv.insert(argv.end(), chords.begin(), chords.end());
        return run("keys", argv).has_value();
    }

    // Whether KWin lists a window titled Quillbin (only the panel has one), by
    // its window search, which lists mapped windows only.
    bool panelShown() {
        const auto reply = run("windows", {"dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                                           "/WindowsRunner", "org.kde.krunner1.Match", "string:Quillbin"});
        return reply && contains(*reply, "\"Quillbin\"");
    }

    Process* startKdeQuillbin() {
        Process* quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_HOTKEY=1", "QUILLBIN_TEST_LOG_PANEL=1"});
        EXPECT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "platform: Wayland"); }, kDeadline))
            << (quillbin ? quillbin->log() : "");
        return quillbin;
    }

private:
    int runs_ = 0;
};

TEST_F(Kde, HotkeyBoundThroughThePortalTogglesThePanelOnAKeyPress) {
    Process* quillbin = startKdeQuillbin();
    ASSERT_TRUE(quillbin);
    // The default preset, Shift+Super+V, as KDE names it.
    ASSERT_TRUE(waitFor(
        [&] {
            return contains(quillbin->log(),
                            "hotkey: bound through the GlobalShortcuts portal as open-history-shift-logo-v "
                            "(asked for SHIFT+LOGO+v, the desktop shows Meta+Shift+V)");
        },
        kDeadline))
        << quillbin->log();
    EXPECT_FALSE(panelShown());

    ASSERT_TRUE(press({kSuperShiftV}));
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "test-hook: hotkey pressed"); }, kDeadline))
        << quillbin->log();
    EXPECT_TRUE(waitFor([&] { return panelShown(); }, kDeadline)) << quillbin->log();
    // The panel has the keyboard: a letter goes into its search field.
    ASSERT_TRUE(press({kKeyA}));
    EXPECT_TRUE(waitFor([&] { return contains(quillbin->log(), "test-hook: panel query=a"); }, kDeadline))
        << quillbin->log();

    // Pressed again, the hotkey closes it.
    ASSERT_TRUE(press({kSuperShiftV}));
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, kDeadline)) << quillbin->log();
    EXPECT_FALSE(contains(quillbin->log(), "no GlobalShortcuts portal binding")) << quillbin->log();
}

// KWin offers no virtual keyboard; the RemoteDesktop portal's keyboard types
// the paste chord (KDE asks nothing of a program outside a sandbox).
TEST_F(Kde, CopyIsRecordedAndTheChosenEntryIsPastedThroughTheRemoteDesktopPortal) {
    Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
    ASSERT_TRUE(field && waitFor([&] { return contains(field->log(), "focused"); }, kDeadline))
        << (field ? field->log() : "");
    Process* quillbin = startKdeQuillbin();
    ASSERT_TRUE(quillbin);
    // The standard data-control protocol where this KWin offers it (KWin 5.27
    // offers only wlroots' own).
    const std::string globals = session->waylandGlobals();
    const std::string dataControl = preferredDataControl(globals);
    std::cerr << "KWin offers:\n" << globals;
    ASSERT_FALSE(dataControl.empty()) << globals;
    EXPECT_TRUE(contains(quillbin->log(), "clipboard capture on, paste off (clipboard through " + dataControl + ")"))
        << quillbin->log();
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = quillbin->log();
            return contains(log, "paste: through the RemoteDesktop portal's keyboard") &&
                   contains(log, "hotkey: bound through the GlobalShortcuts portal");
        },
        kDeadline))
        << quillbin->log();

    // With paste granted, the tray icon loses its warning mark (at start or at a later check).
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string log = quillbin->log();
            return contains(log, "start: accessibility trusted=true") ||
                   contains(log, "accessibility trusted changed → true");
        },
        kDeadline))
        << quillbin->log();

    const std::string text = "KDE에서 복사한 글 ✓ \"따옴표\"";
    Process* copy = session->start("wl-copy", {"wl-copy", "--foreground", text});
    ASSERT_TRUE(copy);
    ASSERT_TRUE(waitForTopText(text)) << quillbin->log();

    ASSERT_TRUE(press({kSuperShiftV}));
    ASSERT_TRUE(waitFor([&] { return panelShown(); }, kDeadline)) << quillbin->log();
    ASSERT_TRUE(press({kReturn}));
    EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text " + text); }, kDeadline))
        << field->log() << quillbin->log();
}

}  // namespace
}  // namespace quillbin::e2e

// The program as the session's clipboard manager: copies outlive their
// programs (handed over or not), secrets do not, and text is read as meant.
#include <csignal>

#include "clipboard_session.h"
#include "x_desk.h"

namespace quillbin::e2e {
namespace {

using ClipboardManager = ClipboardSession;

TEST_F(ClipboardManager, ACopyOutlivesAnOwnerThatVanishes) {
    const std::string html = "<meta charset=\"utf-8\"><b>굵게</b> 글";
    Process* source = owner({"--offer", "text/html", html, "--offer", "text/_moz_htmlcontext", "<html></html>",
                             "--offer", "UTF8_STRING", "굵게 글", "--offer", "text/plain;charset=utf-8", "굵게 글",
                             "--exit-after-served", "text/html"});
    ASSERT_TRUE(waitForTopText("굵게 글")) << quillbin->log();
    ASSERT_TRUE(source->wait(kDeadline).has_value());
    ASSERT_TRUE(waitForLine(quillbin, "test-hook: clipboard owner gone, copy kept")) << quillbin->log();
    EXPECT_EQ(paste(), "굵게 글");
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "굵게 글");
    EXPECT_EQ(paste("text/html"), html);
}

TEST_F(ClipboardManager, ASecretGoesAwayWithItsProgram) {
    Process* secret = owner({"--offer", "x-kde-passwordManagerHint", "secret", "--offer", "UTF8_STRING", "hunter2",
                             "--exit-after-served", "x-kde-passwordManagerHint"});
    ASSERT_TRUE(secret->wait(kDeadline).has_value());
    ASSERT_TRUE(waitForLine(quillbin, "test-hook: clipboard owner gone, nothing kept")) << quillbin->log();
    EXPECT_EQ(paste(), std::nullopt);
    EXPECT_EQ(secret->log().find("request UTF8_STRING"), std::string::npos) << "the secret was read";
}

TEST_F(ClipboardManager, AProgramLeavingHandsItsCopyOver) {
    // As GTK and Qt programs do on exit: SAVE_TARGETS to the clipboard manager.
    Process* leaving = owner({"--offer", "UTF8_STRING", "건네준 글", "--save-on-exit"});
    ASSERT_TRUE(waitForLine(leaving, "save answered yes")) << leaving->log() << quillbin->log();
    ASSERT_TRUE(leaving->wait(kDeadline).has_value());
    EXPECT_EQ(paste(), "건네준 글");
    EXPECT_TRUE(waitForTopText("건네준 글"));
}

TEST_F(ClipboardManager, TextIsReadInTheFormItsProgramMeant) {
    struct Case {
        std::vector<std::string> offer;
        std::string recorded;
    };
    const std::string gtkTargets[] = {"TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "COMPOUND_TEXT", "TEXT", "STRING"};
    std::vector<std::string> gtk{"--offer", "UTF8_STRING", "첫 줄\n둘째 줄\n셋째",
                                 "--offer", "text/plain;charset=utf-8", "첫 줄\r\n둘째 줄\r\n셋째",
                                 "--offer", "text/plain", "첫 줄\r\n둘째 줄\r\n셋째"};
    for (const auto& target : gtkTargets) gtk.insert(gtk.end(), {"--offer", target, ""});
    for (const Case& c : {Case{gtk, "첫 줄\n둘째 줄\n셋째"},
                          Case{{"--offer", "text/plain;charset=utf-8", "mime\r\nonly\r\n"}, "mime\nonly\n"},
                          Case{{"--offer", "STRING", "caf\xe9"}, "café"}}) {
        owner(c.offer);
        EXPECT_TRUE(waitForTopText(c.recorded)) << c.recorded << "\n" << quillbin->log();
    }
}

TEST_F(ClipboardManager, RichTextFromABrowserComesBackFromTheHistory) {
    // Exactly the targets a browser offers for a formatted selection.
    const std::string html = "<meta charset=\"utf-8\"><b>bold</b> 글자";
    owner({"--offer", "text/html", html, "--offer", "text/_moz_htmlcontext", "<html></html>", "--offer", "UTF8_STRING",
           "bold 글자", "--offer", "text/plain;charset=utf-8", "bold 글자"});
    const auto entry = waitForTopText("bold 글자");
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_EQ(entry->at("html"), boost::json::value(html));
    xclipCopy("UTF8_STRING", writeFile("later.txt", "a later copy"));
    ASSERT_TRUE(waitForTopText("a later copy")) << quillbin->log();

    // Chosen in the panel and pasted into a text field: without formatting
    // first (Shift+Return), then with it.
    Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
    ASSERT_TRUE(field && waitForLine(field, "focused")) << (field ? field->log() : "");
    auto panelVisible = [&] { return run({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"}).first == 0; };
    auto choose = [&](const char* key, const std::string& pasted) {
        // The hotkey toggles: a panel still closing would be closed by it.
        ASSERT_TRUE(waitFor([&] { return !panelVisible(); }, kDeadline)) << quillbin->log();
        ASSERT_EQ(run({"xdotool", "key", "super+shift+v"}).first, 0);
        ASSERT_TRUE(waitFor(panelVisible, kDeadline)) << quillbin->log();
        // Keys typed before the window manager hands the panel the focus go nowhere.
        auto panelFocused = [&] {
            auto [found, ids] = run({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"});
            auto [got, focus] = run({"xdotool", "getwindowfocus"});
            return found == 0 && got == 0 && !focus.empty() && ids.find(focus) != std::string::npos;
        };
        ASSERT_TRUE(waitFor(panelFocused, kDeadline)) << quillbin->log();
        ASSERT_EQ(run({"xdotool", "type", "--delay", "30", "bold"}).first, 0);
        ASSERT_EQ(run({"xdotool", "key", key}).first, 0);
        // The paste lands in the field before the next round begins.
        ASSERT_TRUE(waitForLine(field, "text " + pasted)) << field->log() << quillbin->log();
    };
    choose("shift+Return", "bold 글자");
    EXPECT_EQ(paste(), "bold 글자");
    EXPECT_EQ(paste("text/html"), std::nullopt);
    choose("Return", "bold 글자bold 글자");
    EXPECT_EQ(paste("text/html"), html) << paste("TARGETS").value_or("no targets") << "\n" << quillbin->log();
    EXPECT_EQ(paste(), "bold 글자");
}

TEST_F(ClipboardManager, ACopyMadeAsItsOwnerLeavesWinsOverTheKeptOne) {
    // The first window goes and a new one copies in the same write: both reach
    // the X server before the program hears of the departure, so a take of the
    // clipboard for the copy that left comes after the newer copy.
    Process* source = owner({"--offer", "UTF8_STRING", "the copy that left", "--exit-after-served", "UTF8_STRING",
                             "--then-offer", "UTF8_STRING", "the newer copy"});
    ASSERT_TRUE(waitForLine(source, "offered again")) << source->log();
    ASSERT_TRUE(waitForTopText("the newer copy")) << quillbin->log() << source->log();
    EXPECT_EQ(paste(), "the newer copy") << quillbin->log();
    EXPECT_TRUE(source->running()) << "the newer copy lost the clipboard:\n" << source->log();
    // The copy that left is recorded when the store looked before the newer one
    // was read; both read within one look are taken as one, the newer winning.
    EXPECT_LE(entriesWithText(*history(), "the copy that left").size(), 1u);
}

TEST_F(ClipboardManager, ALostConnectionIsLoggedOnceAndTurnsTheWarningOn) {
    // The clipboard's own X connection is the one that owns CLIPBOARD_MANAGER.
    XDesk desk(session->display());
    const auto worker = desk.selectionOwner("CLIPBOARD_MANAGER");
    ASSERT_TRUE(worker) << quillbin->log();
    desk.killClient(*worker);
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("accessibility trusted changed → false") != std::string::npos; },
                        kDeadline))
        << quillbin->log();
    const std::string log = quillbin->log();
    const auto lost = log.find("the clipboard's X connection was lost");
    ASSERT_NE(lost, std::string::npos) << log;
    EXPECT_EQ(log.find("the clipboard's X connection was lost", lost + 1), std::string::npos) << "said once";
    // The rest of the program goes on: the hotkey still opens the panel.
    ASSERT_TRUE(desk.press("super+shift+v"));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto panel = desk.findWindow("Quillbin");
            return panel && desk.isViewable(*panel);
        },
        kDeadline))
        << quillbin->log();
    // And quits cleanly, without waiting on the clipboard that is gone.
    const auto asked = Clock::now();
    quillbin->signal(SIGTERM);
    EXPECT_EQ(quillbin->wait(kDeadline), 0) << quillbin->log();
    EXPECT_LT(Clock::now() - asked, 10s);
}

TEST_F(ClipboardManager, AnotherManagerIsLeftAlone) {
    quillbin->stop();
    Process* other = owner({"--selection", "CLIPBOARD_MANAGER"});
    quillbin = startQuillbin("quillbin-second", {"QUILLBIN_TEST_LOG_CLIPBOARD=1", "QUILLBIN_TEST_LOG_HOTKEY=1"});
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("another clipboard manager is running") != std::string::npos; },
                        kDeadline))
        << quillbin->log();
    // The copy comes once the program has started, as in the other tests: a
    // copy whose program serves it once and leaves during the start-up is
    // another case (its read can be superseded by the start's own).
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("test-hook: hotkey ") != std::string::npos; }, kDeadline))
        << quillbin->log();
    EXPECT_TRUE(other->running()) << "the other manager kept its selection";

    Process* source = owner({"--offer", "UTF8_STRING", "not mine to keep", "--exit-after-served", "UTF8_STRING"});
    ASSERT_TRUE(waitForTopText("not mine to keep")) << quillbin->log();
    ASSERT_TRUE(source->wait(kDeadline).has_value());
    ASSERT_TRUE(waitForLine(quillbin, "test-hook: clipboard owner gone, nothing kept")) << quillbin->log();

    // Once the other manager has gone, the duty is the program's again.
    other->stop();
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("Quillbin keeps the clipboard again") != std::string::npos; },
                        kDeadline))
        << quillbin->log();
    Process* later = owner({"--offer", "UTF8_STRING", "mine to keep", "--exit-after-served", "UTF8_STRING"});
    ASSERT_TRUE(waitForTopText("mine to keep")) << quillbin->log();
    ASSERT_TRUE(later->wait(kDeadline).has_value());
    ASSERT_TRUE(waitForLine(quillbin, "test-hook: clipboard owner gone, copy kept")) << quillbin->log();
    EXPECT_EQ(paste(), "mine to keep");
}

}  // namespace
}  // namespace quillbin::e2e

// The global hotkey and the paste into the application in front, with the real
// program, real key presses (xdotool, through XTest) and real X clients.
#include <X11/keysym.h>

#include <fstream>

#include "quillbin_session.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, because each search resumes past the one just found. The
// needle must not be empty, or the search would never move on.
std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// Bits of the X modifier mask, joined with OR and handed to the key client as a decimal number:
// Super, Shift and Mod2 together are 0x51, passed as "81".
constexpr std::uint16_t kShift = 0x01, kLock = 0x02, kMod2 = 0x10, kMod3 = 0x20, kSuper = 0x40;

// The tests learn what happened from the log of each process, so every helper starts a client and
// then waits for a known line or for its exit. The two counters number the processes, which gives
// a test that starts several of a kind a separate name for each.
class HotKeys : public QuillbinSession {
protected:
    // The program, reporting its hotkey registration and presses on stderr.
    Process* startReporting(const std::vector<std::string>& env = {}) {
        std::vector<std::string> all{"QUILLBIN_TEST_LOG_HOTKEY=1"};
        all.insert(all.end(), env.begin(), env.end());
        Process* quillbin = startQuillbin("quillbin-" + std::to_string(++started_), all);
        // The prefix matches a refused registration as well as a successful one, so callers still
        // have to check "registered=". On a timeout the failure is recorded and the process is
        // returned all the same.
        if (quillbin &&
            !waitFor([&] { return contains(quillbin->log(), "test-hook: hotkey "); }, kDeadline)) {
            ADD_FAILURE() << "no registration reported:\n" << quillbin->log();
        }
        return quillbin;
    }

    // Runs a short client to its end; its exit status.
    int run(std::vector<std::string> argv) {
        Process* process = session->start("run-" + std::to_string(++runs_), std::move(argv));
        if (!process) return -1;
        // A client that did not start and one that did not finish in time both give -1, so a
        // comparison with 0 fails for either.
        return process->wait(kDeadline).value_or(-1);
    }

    // A failed ASSERT leaves only this helper; the test that called it goes on.
    void press(const std::string& chord) { ASSERT_EQ(run({"xdotool", "key", chord}), 0) << chord; }

    // `count` is the total since this program started, not since the last call. The wait ends at
    // that many presses or more, and the second look then fails on a surplus already in the log.
    void waitForPresses(Process* quillbin, std::size_t count) {
        EXPECT_TRUE(waitFor([&] { return occurrences(quillbin->log(), "test-hook: hotkey pressed") >= count; },
                            kDeadline))
            << quillbin->log();
        EXPECT_EQ(occurrences(quillbin->log(), "test-hook: hotkey pressed"), count);
    }

    // Another program holding a key chord; "grabbed" or "refused" once it knows.
    Process* otherClientGrabs(std::uint32_t keysym, std::uint16_t modifiers) {
        Process* client = session->start("grabber-" + std::to_string(++runs_),
                                         {QUILLBIN_X_KEYS_CLIENT, "grab", std::to_string(keysym),
                                          std::to_string(modifiers)});
        // The newline in each needle makes the wait last until the whole word is written. Either
        // answer ends it, so the caller checks which one came.
        EXPECT_TRUE(client && waitFor([&] { return contains(client->log(), "grabbed\n") ||
                                                   contains(client->log(), "refused\n"); },
                                      kDeadline));
        return client;
    }

    std::uint16_t modifierState() {
        Process* probe = session->start("modifiers-" + std::to_string(++runs_), {QUILLBIN_X_KEYS_CLIENT, "modifiers"});
        // A probe that fails reads as no modifiers at all, which fails the checks that expect a
        // bit to be set.
        if (!probe || probe->wait(kDeadline) != 0) return 0;
        // The number follows the first space of the probe's output, so "state 18" would give 18,
        // which is Mod2 and Lock.
        return static_cast<std::uint16_t>(std::stoul(probe->log().substr(probe->log().find(' ') + 1)));
    }

    // Replaces the whole settings file, and must run before the program starts for the preset to
    // be there at registration. `raw` goes into the JSON unescaped, so it may hold no quote or
    // backslash.
    void storePreset(const std::string& raw) {
        fs::create_directories(session->configHome() / "Quillbin");
        std::ofstream(session->configHome() / "Quillbin" / "defaults.json") << R"({"hotKey":")" << raw << R"("})";
    }

    // A window with a text field that has the keyboard focus.
    Process* startTextField() {
        Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
        EXPECT_TRUE(field && waitFor([&] { return contains(field->log(), "focused\n"); }, kDeadline))
            << (field ? field->log() : "");
        return field;
    }

    // Puts `text` into the history as another application's copy.
    void copy(const std::string& name, const std::string& text) {
        // Needs Quillbin running. Waiting for the text to be on top of the history means a later
        // hotkey press cannot come before the copy is recorded.
        xclipCopy("UTF8_STRING", writeFile(name, text));
        ASSERT_TRUE(waitForTopText(text)) << name;
    }

private:
    int started_ = 0;
    int runs_ = 0;
};

TEST_F(HotKeys, TheHotkeyFiresWithAndWithoutTheLockKeys) {
    Process* quillbin = startReporting();
    ASSERT_TRUE(contains(quillbin->log(), "test-hook: hotkey cmdShiftV registered=true")) << quillbin->log();

    press("super+shift+v");
    waitForPresses(quillbin, 1);

    // An X key grab matches one exact modifier state, so the chord with NumLock on is a different
    // grab from the plain one. The lock stays on for the rest of the test.
    press("Num_Lock");
    ASSERT_EQ(modifierState() & kMod2, kMod2) << "NumLock did not come on";
    press("super+shift+v");
    waitForPresses(quillbin, 2);

    press("Caps_Lock");
    ASSERT_EQ(modifierState() & (kMod2 | kLock), kMod2 | kLock);
    press("super+shift+v");
    waitForPresses(quillbin, 3);

    // Both locks are still on here. The total may rise only from 3 to 4, so neither partial chord
    // may count.
    press("super+v");  // not the chord
    press("shift+v");
    press("super+shift+v");
    waitForPresses(quillbin, 4);
}

TEST_F(HotKeys, TheHotkeyFiresWithNumLockOnAModifierOtherThanMod2) {
    // Keyboards differ in where their map puts NumLock; the grab follows the map.
    ASSERT_EQ(run({"xmodmap", "-e", "clear mod2", "-e", "add mod3 = Num_Lock"}), 0);
    // Started after the map has changed, so the test covers the map found at start and not a
    // change while the program runs.
    Process* quillbin = startReporting();
    ASSERT_TRUE(contains(quillbin->log(), "test-hook: hotkey cmdShiftV registered=true")) << quillbin->log();

    press("Num_Lock");
    // Masking with both bits also proves that Mod2 is clear: the state & 0x30 has to be 0x20.
    ASSERT_EQ(modifierState() & (kMod2 | kMod3), kMod3) << "NumLock did not come on as Mod3";
    press("super+shift+v");
    waitForPresses(quillbin, 1);
    press("Caps_Lock");
    press("super+shift+v");
    waitForPresses(quillbin, 2);
}

TEST_F(HotKeys, EachStoredPresetIsRegisteredAndAnswersItsChord) {
    const std::pair<const char*, const char*> presets[] = {
        {"optCmdV", "super+alt+v"},
        {"ctrlCmdV", "super+ctrl+v"},
        {"ctrlBacktick", "ctrl+grave"},
    };
    // Each round starts a new program with a log of its own, so the expected total is 1 every
    // time.
    for (const auto& [raw, chord] : presets) {
        SCOPED_TRACE(raw);
        storePreset(raw);
        Process* quillbin = startReporting();
        ASSERT_TRUE(contains(quillbin->log(), std::string("test-hook: hotkey ") + raw + " registered=true"))
            << quillbin->log();
        press("super+shift+v");  // the default chord is not held
        press(chord);
        waitForPresses(quillbin, 1);
        quillbin->stop();
    }
}

TEST_F(HotKeys, AChordAnotherProgramHoldsIsRefusedAndNothingOfItIsKept) {
    // The other program holds only the NumLock variant, so the refusal comes
    // after the program has already grabbed the plain chord.
    Process* holder = otherClientGrabs(XK_v, kSuper | kShift | kMod2);
    ASSERT_TRUE(contains(holder->log(), "grabbed\n"));

    Process* quillbin = startReporting();
    EXPECT_TRUE(contains(quillbin->log(), "test-hook: hotkey cmdShiftV registered=false")) << quillbin->log();

    // X refuses a grab that another client already holds for the same key and modifiers. The first
    // holder has 0x51 and this asks for 0x41, so only a grab kept by Quillbin, which has not been
    // stopped, could get in the way.
    Process* next = otherClientGrabs(XK_v, kSuper | kShift);
    EXPECT_TRUE(contains(next->log(), "grabbed\n")) << "the plain chord was not given back";
}

TEST_F(HotKeys, APasteLandsInATextFieldAndInATerminal) {
    Process* quillbin = startReporting({"QUILLBIN_TEST_PASTE_ON_HOTKEY=1"});
    // The accent is a separate combining character, so the comparison also fails if the text
    // arrives composed into a single letter.
    const std::string fieldText = "붙여넣기 확인 e\u0301 🎉";
    copy("field.txt", fieldText);

    Process* field = startTextField();
    press("super+shift+v");
    EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text " + fieldText + "\n"); }, kDeadline))
        << field->log() << quillbin->log();
    field->stop();

    // xterm pastes the primary selection on Shift+Insert; the newline submits the line to cat.
    const std::string terminalText = "terminal paste 터미널\n";
    copy("terminal.txt", terminalText);
    const fs::path typed = session->root() / "typed.txt";
    session->start("xterm", {"xterm", "-e", "sh", "-c", "cat > '" + typed.string() + "'"});
    // The shell creates the file for the redirection before it runs cat, so its existence shows
    // that the shell inside xterm is up.
    ASSERT_TRUE(waitFor([&] { return fs::exists(typed); }, kDeadline));
    ASSERT_EQ(run({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xterm", "windowactivate", "--sync"}),
              0);
    press("super+shift+v");
    EXPECT_TRUE(waitFor([&] { return fileText(typed) == terminalText; }, kDeadline))
        << '"' << fileText(typed) << '"' << quillbin->log();
}

TEST_F(HotKeys, TheHotkeysModifiersStillHeldDoNotReachThePastedChord) {
    startReporting({"QUILLBIN_TEST_PASTE_ON_HOTKEY=1"});
    const std::string text = "held modifiers";
    copy("held.txt", text);
    Process* field = startTextField();

    // Only the v is released here; Super and Shift stay down until the keyup below.
    ASSERT_EQ(run({"xdotool", "keydown", "super", "keydown", "shift", "key", "v"}), 0);
    // The paste is due 0.1 s after the press, but waits for the keys to come up.
    EXPECT_FALSE(waitFor([&] { return contains(field->log(), "text "); }, std::chrono::milliseconds{600}))
        << field->log();
    ASSERT_EQ(run({"xdotool", "keyup", "shift", "keyup", "super"}), 0);

    EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text " + text + "\n"); }, kDeadline)) << field->log();
    // "key " directly before "Shift" rules out a line with another modifier in front, and the next
    // check rules out an additional press that still carried Meta.
    EXPECT_TRUE(contains(field->log(), "key Shift+Ins\n")) << field->log();
    EXPECT_FALSE(contains(field->log(), "Meta+Shift+Ins")) << field->log();
}

}  // namespace
}  // namespace quillbin::e2e

// The hotkey opens the panel every time, under the window managers people run:
// hundreds of open-and-close cycles by real key presses (XTest), closing by the
// hotkey, Escape and Ctrl+W in turn, each opening checked by the window's map
// state and by a typed letter arriving in the search field.
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string_view>

#include <unistd.h>

#include "quillbin_session.h"
#include "x_desk.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

// The last lines of a log, for a failure's report.
std::string tail(const std::string& text, int lines) {
    std::size_t at = text.size();
    for (; lines > 0 && at > 0; --lines) {
        const auto newline = text.rfind('\n', at - 1);
        if (newline == std::string::npos) return text;
        at = newline;
    }
    return text.substr(at);
}

std::size_t occurrences(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// How long one opening or closing may take on a loaded machine under the
// sanitizers before it counts as missed.
constexpr auto kStepDeadline = 8s;

// QUILLBIN_E2E_TOGGLE_CYCLES overrides the number of cycles (scripts/panel-toggle-soak).
// QUILLBIN_E2E_ALL_WINDOW_MANAGERS=1 adds the window managers CI leaves out.
int cycles() {
    const char* value = std::getenv("QUILLBIN_E2E_TOGGLE_CYCLES");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 200;
}

struct Run {
    const char* windowManager;
    bool inCi;
    // Milliseconds from a close to the next hotkey press; 0 waits until the
    // panel is off screen first.
    int reopenAfterMs;
};

void PrintTo(const Run& run, std::ostream* out) { *out << run.windowManager << '/' << run.reopenAfterMs << "ms"; }

std::string runName(const testing::TestParamInfo<Run>& info) {
    return std::string(info.param.windowManager) + (info.param.reopenAfterMs ? "_Quick" : "_Settled");
}

class PanelToggle : public QuillbinSession, public testing::WithParamInterface<Run> {
protected:
    void SetUp() override {
        const char* all = std::getenv("QUILLBIN_E2E_ALL_WINDOW_MANAGERS");
        if (!GetParam().inCi && !(all && std::string_view(all) == "1")) {
            GTEST_SKIP() << "run by scripts/panel-toggle-soak";
        }
        if (::access((std::string("/usr/bin/") + GetParam().windowManager).c_str(), X_OK) != 0) {
            GTEST_SKIP() << GetParam().windowManager << " is not installed (scripts/install-deps)";
        }
        QuillbinSession::SetUp();
    }

    std::vector<std::string> windowManager() const override {
        const std::string name = GetParam().windowManager;
        if (name == "xfwm4") return {"xfwm4", "--compositor=off", "--sm-client-disable"};
        if (name == "metacity") return {"metacity", "--no-composite", "--sm-disable"};
        return {"openbox", "--sm-disable"};
    }
};

TEST_P(PanelToggle, EveryHotkeyPressShowsThePanelWithTheFocusInItsSearchField) {
    fs::create_directories(dataDir());
    std::ofstream(historyFile()) << R"([{"id":")" << entryId(1)
                                 << R"(","kind":"text","text":"quartz","filePaths":[],"date":")"
                                 << historyDate(std::chrono::system_clock::now()) << R"(","pinned":false}])";
    Process* quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_HOTKEY=1", "QUILLBIN_TEST_LOG_PANEL=1"});
    ASSERT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "registered=true"); }, kDeadline));
    Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
    ASSERT_TRUE(field && waitFor([&] { return contains(field->log(), "focused\n"); }, kDeadline));

    XDesk desk(session->display());
    ASSERT_TRUE(desk.ok());
    std::optional<xcb_window_t> panel;
    // Closings so far: a showing counts only once the window has been off
    // screen after each of them. A quick press can otherwise find the last
    // showing not yet withdrawn and take it for the new one.
    int closings = 0;
    auto onScreen = [&] { return panel && desk.isViewable(*panel); };
    auto shown = [&] {
        if (!panel) {
            panel = desk.findWindow("Quillbin");
            if (panel) desk.watchUnmaps(*panel);
        }
        return onScreen() && desk.unmaps() >= closings;
    };

    const int total = cycles();
    const std::string closes[] = {"super+shift+v", "Escape", "ctrl+w"};
    int missedOpen = 0, missedFocus = 0, missedLetter = 0, missedClose = 0;
    for (int i = 0; i < total; ++i) {
        const std::size_t letters = occurrences(quillbin->log(), "test-hook: panel query=q\n");
        ASSERT_TRUE(desk.press("super+shift+v"));
        // The first showing builds the window and loads the fonts: on a loaded
        // machine under the sanitizers that takes longer than any later one.
        if (!waitFor(shown, i == 0 ? std::chrono::milliseconds(kDeadline) : kStepDeadline)) {
            ++missedOpen;
            std::cerr << "missed opening in cycle " << i << "; the program's log ends:\n" << tail(quillbin->log(), 30) << " viewable=" << desk.isViewable(*panel) << " focus=" << desk.hasInputFocus(*panel);
            // Whatever state it is in, one of the next two presses shows it: the
            // first when the program took it for hidden, the second when it
            // took the unmapped window for shown.
            int presses = 0;
            while (presses < 2 && !shown()) {
                ++presses;
                desk.press("super+shift+v");
                waitFor(shown, kStepDeadline);
            }
            if (!shown()) {
                std::cerr << "missed opening in cycle " << i << "; not shown by " << presses << " more presses\n";
                break;
            }
            std::cerr << "missed opening in cycle " << i << "; shown again by press " << presses << " after it\n";
        }
        // A user types as soon as the panel is there; the window manager hands
        // the focus over a moment later, and only then can keys reach it.
        if (!waitFor([&] { return desk.hasInputFocus(*panel); }, kStepDeadline)) ++missedFocus;
        ASSERT_TRUE(desk.press("q"));
        if (!waitFor([&] { return occurrences(quillbin->log(), "test-hook: panel query=q\n") > letters; },
                     kStepDeadline)) {
            ++missedLetter;
        }

        const std::string& close = closes[i % 3];
        if (close == "Escape") {
            ASSERT_TRUE(desk.press("Escape"));  // the first one empties the search
        }
        ASSERT_TRUE(desk.press(close));
        ++closings;
        if (GetParam().reopenAfterMs > 0) {
            // The next press comes this soon after the close, whatever the
            // window manager has made of the close by then: that is the race.
            const timespec pause{0, long(GetParam().reopenAfterMs) * 1'000'000};
            nanosleep(&pause, nullptr);
        } else if (!waitFor([&] { return !onScreen(); }, kStepDeadline)) {
            ++missedClose;
            desk.press("super+shift+v");
            waitFor([&] { return !onScreen(); }, kStepDeadline);
        }
    }
    std::cerr << "cycles " << total << " under " << GetParam().windowManager << ": missed openings " << missedOpen
              << ", focus " << missedFocus << ", letters " << missedLetter << ", closings " << missedClose << "\n";
    EXPECT_EQ(missedOpen, 0);
    EXPECT_EQ(missedFocus, 0);
    EXPECT_EQ(missedLetter, 0);
    EXPECT_EQ(missedClose, 0);
    // No letter meant for the panel ever reached the window behind it.
    EXPECT_FALSE(contains(field->log(), "text q")) << field->log();
}

// A window manager that falls behind (a busy machine, here one stopped with
// SIGSTOP) has not yet taken back the closed panel when the next press comes;
// the program stops waiting for it after a while and shows the panel anyway.
// Once the manager catches up, the panel is on screen with the focus.
using StalledWindowManager = QuillbinSession;

TEST_F(StalledWindowManager, APressWhileTheManagerLagsBehindStillShowsThePanel) {
    Process* quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_LOG_HOTKEY=1", "QUILLBIN_TEST_LOG_PANEL=1"});
    ASSERT_TRUE(quillbin && waitFor([&] { return contains(quillbin->log(), "registered=true"); }, kDeadline));
    Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
    ASSERT_TRUE(field && waitFor([&] { return contains(field->log(), "focused\n"); }, kDeadline));
    Process* windowManager = session->windowManagerProcess();
    ASSERT_NE(windowManager, nullptr);

    XDesk desk(session->display());
    ASSERT_TRUE(desk.ok());
    std::optional<xcb_window_t> panel;
    auto shownWithFocus = [&] {
        if (!panel) panel = desk.findWindow("Quillbin");
        return panel && desk.isViewable(*panel) && desk.hasInputFocus(*panel);
    };
    for (int round = 0; round < 3; ++round) {
        const std::size_t presses = occurrences(quillbin->log(), "test-hook: hotkey pressed\n");
        ASSERT_TRUE(desk.press("super+shift+v"));
        ASSERT_TRUE(waitFor(shownWithFocus, kDeadline)) << "round " << round;

        windowManager->signal(SIGSTOP);
        ASSERT_TRUE(desk.press("super+shift+v"));  // closes
        ASSERT_TRUE(desk.press("super+shift+v"));  // opens while the manager still holds the last showing
        const bool bothPressesSeen = waitFor(
            [&] { return occurrences(quillbin->log(), "test-hook: hotkey pressed\n") >= presses + 3; }, kDeadline);
        // Longer than the program waits for the manager to take the window back.
        const timespec lag{1, 500'000'000};
        nanosleep(&lag, nullptr);
        windowManager->signal(SIGCONT);
        ASSERT_TRUE(bothPressesSeen);

        ASSERT_TRUE(waitFor(shownWithFocus, kDeadline)) << "round " << round << "; the program's log ends:\n"
                                                        << tail(quillbin->log(), 30) << " viewable=" << desk.isViewable(*panel) << " focus=" << desk.hasInputFocus(*panel);
        const std::size_t letters = occurrences(quillbin->log(), "test-hook: panel query=q\n");
        ASSERT_TRUE(desk.press("q"));
        EXPECT_TRUE(waitFor([&] { return occurrences(quillbin->log(), "test-hook: panel query=q\n") > letters; },
                            kDeadline));
        ASSERT_TRUE(desk.press("Escape"));
        ASSERT_TRUE(desk.press("Escape"));
        ASSERT_TRUE(waitFor([&] { return !desk.isViewable(*panel); }, kDeadline));
    }
    EXPECT_FALSE(contains(field->log(), "text q")) << field->log();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PanelToggle,
                         testing::Values(Run{"openbox", true, 0}, Run{"openbox", true, 50}, Run{"xfwm4", true, 0},
                                         Run{"xfwm4", true, 50}, Run{"metacity", false, 0},
                                         Run{"metacity", false, 50}),
                         runName);

}  // namespace
}  // namespace quillbin::e2e

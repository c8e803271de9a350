/*
 * Follows Paster::paste from the entry to the typed chord. The entry is first copied to the
 * pasteboard through the shared ClipboardStore, then the accessibility service is asked whether
 * typing is allowed, and only then is the chord scheduled on the main queue. A failed copy ends in
 * a beep, and missing permission ends in an alert shown once per session. The store, the installed
 * services and the "asked" flag are process-wide, so the fixture sets them up before each test and
 * clears them afterwards. Time is the fake queue's and moves only when a test advances it.
 */
#include "hotkeys/paster.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_alerts.h"
#include "platform/fake/fake_key_synth.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "store/clipboard_store.h"

namespace {

using namespace quillbin;
using namespace quillbin::fake;

// The test name and process id keep tests that run side by side apart. Leftovers are deleted, and
// the folder itself is not created here.
std::filesystem::path freshFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("quillbin-paster-") + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Each item gets a new random id, so two items with the same text are still different entries.
// Without an rtf argument the item has plain text only.
ClipItem textItem(std::string text, std::optional<Bytes> rtf = std::nullopt) {
    ClipItem item;
    item.id = Uuid::random();
    item.kind = Kind::text;
    item.text = std::move(text);
    item.rtf = std::move(rtf);
    return item;
}

class PasterTest : public testing::Test {
protected:
    PasterTest() {
        ClipboardStore::setShared(&store);
        Paster::install({queue, accessibility, keySynth, alerts});
        // The flag outlives a test. Without this reset, whether the alert appears would depend on
        // which tests ran earlier in the process.
        Paster::resetAskedThisSessionForTesting();
    }
    // Runs while the members are still alive, so neither Paster nor the shared store pointer is
    // left referring to destroyed fakes.
    ~PasterTest() override {
        Paster::uninstall();
        ClipboardStore::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Converts to the clock's own tick type, so that start + after(delay) can be compared exactly
    // with a recorded time point.
    TimePoint::duration after(double seconds) const {
        return std::chrono::duration_cast<TimePoint::duration>(Seconds{seconds});
    }

    // Order matters: keySynth is built from the queue, and the store from the queue, pasteboard,
    // workspace, defaults and folder, so they must all come first.
    FakeMainQueue queue;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserDefaults defaults;
    FakeAccessibility accessibility;
    FakeKeySynth keySynth{queue};
    FakeAlerts alerts;
    std::filesystem::path folder = freshFolder();
    ClipboardStore store{{queue, pasteboard, workspace, defaults}, folder};
};

TEST_F(PasterTest, CopiesThenChecksTrustThenTypesTheChordAfterTheCallersDelay) {
    for (double delay : {0.1, 0.15}) {  // the panel's and the status menu's delays
        SCOPED_TRACE(delay);
        keySynth.posted.clear();
        const auto item = textItem("delay " + std::to_string(delay));
        std::optional<std::string> onClipboardAtTrustCheck;
        // Reads the pasteboard from inside the trust check, which proves that the copy was already
        // done at that moment.
        accessibility.onTrustedCheck = [&] { onClipboardAtTrustCheck = pasteboard.string(); };

        const auto start = queue.now();
        Paster::paste(item, false, delay);
        EXPECT_EQ(onClipboardAtTrustCheck, item.text);
        // Stops one millisecond short, at 99 ms for a delay of 0.1, when nothing may have been
        // typed. The next advance overshoots by far, yet the chord must carry its due time of
        // start + 100 ms.
        queue.advance(Seconds{delay} - std::chrono::milliseconds{1});
        EXPECT_TRUE(keySynth.posted.empty());
        queue.advance(Seconds{1});
        EXPECT_EQ(keySynth.posted, std::vector<TimePoint>{start + after(delay)});
    }
    EXPECT_TRUE(alerts.calls.empty());
}

// Where the desktop types the chord once the focus has moved (GNOME's shell),
// the wait for the focus is the platform's: the chord goes out at once.
TEST_F(PasterTest, APlatformThatWaitsForTheFocusGetsTheChordWithoutTheDelay) {
    keySynth.waitsForFocus = true;
    const auto start = queue.now();
    Paster::paste(textItem("at once"), false, 0.1);
    EXPECT_TRUE(keySynth.posted.empty());  // on the next turn, not inside the paste
    queue.drain();
    // The recorded time equals the start, so none of the 0.1 seconds was waited.
    EXPECT_EQ(keySynth.posted, std::vector<TimePoint>{start});
    EXPECT_EQ(pasteboard.string(), "at once");
}

TEST_F(PasterTest, ForwardsThePlainTextChoiceToTheCopy) {
    const Bytes rtf{'{', '\\', 'r', 't', 'f', '1', '}'};
    for (bool plainText : {false, true}) {
        Paster::paste(textItem("styled", rtf), plainText, 0.1);
        EXPECT_EQ(pasteboard.string(), "styled");
        // The item carries RTF in both rounds; the plain-text choice only keeps it off the
        // pasteboard, while the string is written either way.
        EXPECT_EQ(pasteboard.contents().data.count(std::string(pasteboard_type::rtf)), plainText ? 0u : 1u);
    }
}

TEST_F(PasterTest, ACopyThatFailsBeepsAndDoesNothingElse) {
    // Known content goes on the pasteboard first, so the last check can tell that a failed copy
    // did not clear it.
    FakePasteboard::Offer before;
    before.string = "what was there";
    pasteboard.simulateCopy(before);
    ClipItem image;
    image.id = Uuid::random();
    image.kind = Kind::image;
    image.imageFile = "0F1E2D3C-0000-4000-8000-000000000000.png";  // no such file

    Paster::paste(image, false, 0.1);
    // Goes well past the 0.1 second delay, so a chord scheduled by mistake would show up.
    queue.advance(Seconds{1});

    EXPECT_EQ(alerts.calls, std::vector<std::string>{"beep"});
    EXPECT_TRUE(accessibility.calls.empty());
    EXPECT_TRUE(keySynth.posted.empty());
    EXPECT_EQ(pasteboard.string(), "what was there");
}

TEST_F(PasterTest, WithoutPermissionTheAlertIsShownOncePerRunWhateverTheAnswer) {
    accessibility.isTrusted = false;
    const FakeAlerts::Shown permissionAlert{
        "클립보드에 복사했어요",
        "Ctrl+V로 붙여넣을 수 있어요.\n\n선택하자마자 바로 붙여넣기까지 하려면 X 서버의 XTEST 확장이 "
        "필요해요. 지금 X 서버는 XTEST를 제공하지 않아요.",
        {"확인"},
    };
    struct Row {
        int answer;
        std::vector<std::string> accessibilityCalls;
    };
    // Three pastes give three trust checks whichever answer came back: trust is asked about afresh
    // each time, and only the alert is limited to once.
    const Row rows[] = {
        // The only button closes the alert: X11 has no settings page to open.
        {Alerts::kFirstButton, {"trusted", "trusted", "trusted"}},
        {Alerts::kFirstButton + 1, {"trusted", "trusted", "trusted"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        // Makes each row behave like a new run of the program; otherwise the second row would see
        // no alert.
        Paster::resetAskedThisSessionForTesting();
        alerts.calls.clear();
        alerts.shown.clear();
        accessibility.calls.clear();
        alerts.answer = row.answer;

        for (const char* text : {"one", "two", "three"}) {
            Paster::paste(textItem(text), false, 0.1);
            EXPECT_EQ(pasteboard.string(), text) << "the entry stays on the clipboard";
        }
        queue.advance(Seconds{1});

        EXPECT_EQ(alerts.calls, (std::vector<std::string>{"bringAppToFront", "runModal"}));
        EXPECT_EQ(alerts.shown, std::vector<FakeAlerts::Shown>{permissionAlert});
        EXPECT_EQ(accessibility.calls, row.accessibilityCalls);
        EXPECT_TRUE(keySynth.posted.empty());
    }
}

TEST_F(PasterTest, APlatformThatKnowsWhyItIsUntrustedSaysSoInTheAlert) {
    accessibility.isTrusted = false;
    accessibility.explanation = "이 데스크톱은 가상 키보드를 제공하지 않아요.";

    Paster::paste(textItem("one"), false, 0.1);

    // Must stop the test on failure, because the next line reads element 0.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, "이 데스크톱은 가상 키보드를 제공하지 않아요.");
}

}  // namespace

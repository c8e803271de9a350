// Hostile and slow clipboard owners cost nothing but their own copy: the
// program stays responsive, keeps reading later copies, and bounds what it keeps.
#include "clipboard_session.h"

namespace quillbin::e2e {
namespace {

class ClipboardOwners : public ClipboardSession {
protected:
    bool panelVisible() {
        return run({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"}).first == 0;
    }
};

TEST_F(ClipboardOwners, AnOwnerThatNeverAnswersStallsNothingElse) {
    Process* stalled = owner({"--offer", "UTF8_STRING", "never read", "--stall", "all"});
    ASSERT_TRUE(waitForLine(stalled, "request TARGETS")) << stalled->log();

    // The read waits on its own thread: the hotkey opens the panel meanwhile.
    const auto pressed = Clock::now();
    ASSERT_EQ(run({"xdotool", "key", "super+shift+v"}).first, 0);
    ASSERT_TRUE(waitFor([&] { return panelVisible(); }, 5s)) << quillbin->log();
    EXPECT_LT(Clock::now() - pressed, 5s);
    ASSERT_EQ(run({"xdotool", "key", "Escape"}).first, 0);

    // The next copy is read at once, without waiting for the stalled read to give up.
    const auto copied = Clock::now();
    xclipCopy("UTF8_STRING", writeFile("next.txt", "the next copy"));
    ASSERT_TRUE(waitForTopText("the next copy")) << quillbin->log();
    EXPECT_LT(Clock::now() - copied, 8s);
    EXPECT_TRUE(entriesWithText(*history(), "never read").empty());
}

TEST_F(ClipboardOwners, ASlowIncrementalAnswerIsRecordedWhole) {
    // 2 MB in 64 KB pieces, each 20 ms after it was asked for.
    Process* slow = owner({"--offer-size", "UTF8_STRING", "2000000", "--piece", "65536", "--delay-ms", "20"});
    auto entry = waitForTopText(std::string(2'000'000, 'x'));
    ASSERT_TRUE(entry) << quillbin->log() << slow->log();
    EXPECT_EQ(entry->at("kind"), "text");
}

TEST_F(ClipboardOwners, AnswersBeyondTheCapsAreNotKept) {
    xclipCopy("UTF8_STRING", writeFile("before.txt", "recorded before"));
    ASSERT_TRUE(waitForTopText("recorded before")) << quillbin->log();
    // 100 MB of text (kept up to 32 MB) and 3 MB of RTF (kept up to 2,000,000 bytes).
    Process* huge = owner({"--offer-size", "UTF8_STRING", "100000000", "--piece", "4000000"});
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("UTF8_STRING is larger than") != std::string::npos; },
                        kDeadline))
        << quillbin->log() << huge->log();
    owner({"--offer", "UTF8_STRING", "plain beside big RTF", "--offer-size", "text/rtf", "3000000"});
    auto entry = waitForTopText("plain beside big RTF");
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_FALSE(entry->contains("rtf"));

    xclipCopy("UTF8_STRING", writeFile("after.txt", "recorded after"));
    ASSERT_TRUE(waitForTopText("recorded after")) << quillbin->log();
    const auto entries = history();
    EXPECT_EQ(entriesWithText(*entries, "recorded before").size(), 1u);
    for (const auto& each : *entries) EXPECT_LT(each.at("text").as_string().size(), 1000u);
}

TEST_F(ClipboardOwners, AHandOverThatNeverAnswersIsRefusedInTime) {
    xclipCopy("UTF8_STRING", writeFile("kept.txt", "kept all along"));
    ASSERT_TRUE(waitForTopText("kept all along")) << quillbin->log();
    // Asks the manager to keep its copy, then answers none of its requests.
    Process* leaving = owner({"--offer", "UTF8_STRING", "silent", "--stall", "data", "--save-on-exit"});
    ASSERT_TRUE(waitForLine(leaving, "save answered no", kDeadline)) << leaving->log() << quillbin->log();
    xclipCopy("UTF8_STRING", writeFile("later.txt", "copied later"));
    ASSERT_TRUE(waitForTopText("copied later")) << quillbin->log();
    EXPECT_EQ(entriesWithText(*history(), "kept all along").size(), 1u);
}

}  // namespace
}  // namespace quillbin::e2e

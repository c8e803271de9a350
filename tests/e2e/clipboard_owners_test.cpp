// Hostile and slow clipboard owners cost nothing but their own copy: the
// program stays responsive, keeps reading later copies, and bounds what it keeps.
#include <csignal>
#include <fstream>

#include "clipboard_session.h"

namespace quillbin::e2e {
namespace {

class ClipboardOwners : public ClipboardSession {
protected:
    bool panelVisible() {
        return run({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"}).first == 0;
    }
    // A line of the program's /proc status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
    long statusKilobytes(const std::string& field) {
        std::ifstream status("/proc/" + std::to_string(quillbin->pid()) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
        }
        return -1;
    }
};

TEST_F(ClipboardOwners, APictureItsDataCannotFillIsRefusedWithoutItsMemory) {
    // 69 bytes: a PNG header declaring 16384 x 16384 RGBA (1 GB of pixels), then
    // 12 bytes of deflate data.
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x40\x00\x00\x00\x40\x00"
        "\x08\x06\x00\x00\x00\xa9\xc8\x10\x84\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x01\xed\xc1\x01\x0d\x00"
        "\x00\x00\xc2\xa0\xf7\x76\x5c\xa7\x29\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        69);
    const auto file = writeFile("hostile.png", png);
    // The peak is measured from here: clear_refs 5 resets the high-water mark.
    std::ofstream("/proc/" + std::to_string(quillbin->pid()) + "/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    ASSERT_GT(before, 0);

    Process* hostile = owner({"--offer-file", "image/png", file.string()});
    ASSERT_TRUE(waitForLine(hostile, "served image/png")) << hostile->log() << quillbin->log();
    xclipCopy("UTF8_STRING", writeFile("after.txt", "copied after the picture"));
    ASSERT_TRUE(waitForTopText("copied after the picture")) << quillbin->log();

    EXPECT_LT(statusKilobytes("VmHWM") - before, 16 * 1024) << "kB above the resident size before the copy";
    const auto entries = history();
    ASSERT_TRUE(entries);
    for (const auto& entry : *entries) EXPECT_NE(entry.at("kind"), "image");
}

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

TEST_F(ClipboardOwners, AnAbandonedIncrementalAnswerCostsNothingOfTheNextCopy) {
    // Answered as GTK 3 does: the transfer given up over the cap is still the
    // one a deletion on the asking window moves on, so a later answer to that
    // window would never come.
    Process* source = owner({"--offer-size", "UTF8_STRING", "33554433", "--piece", "1048576",
                             "--one-transfer-per-window", "--then-offer-size", "UTF8_STRING", "3000000"});
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("UTF8_STRING is larger than") != std::string::npos; },
                        kDeadline))
        << quillbin->log() << source->log();
    source->signal(SIGUSR1);
    ASSERT_TRUE(waitForLine(source, "offered again")) << source->log();
    ASSERT_TRUE(waitForTopText(std::string(3'000'000, 'y'))) << quillbin->log() << source->log();
}

TEST_F(ClipboardOwners, MadeUpTypesBeyondTheCapAreSkippedNotTheCopy) {
    // 600 made-up types before the text: the made-up ones beyond the first 500
    // are not looked at, the text is read wherever it comes.
    std::vector<std::string> args;
    for (int i = 0; i < 600; ++i) args.insert(args.end(), {"--offer", "application/x-made-up-" + std::to_string(i), "-"});
    args.insert(args.end(), {"--offer", "UTF8_STRING", "after 600 types"});
    owner(args);
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("types; only the first 500 are looked at") != std::string::npos; },
                        kDeadline))
        << quillbin->log();
    ASSERT_TRUE(waitForTopText("after 600 types")) << quillbin->log();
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

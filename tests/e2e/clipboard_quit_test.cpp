// Nothing read is lost at a quit: a copy the program is reading when SIGTERM
// comes (as at a session's end) is finished and saved, and SIGTERM while the
// program starts is a clean quit that saves too.
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "clipboard_session.h"

namespace quillbin::e2e {
namespace {

class ClipboardQuit : public ClipboardSession {
protected:
    // How many times each case is tried (QUILLBIN_E2E_ROUNDS, for measuring).
    static int rounds() {
        const char* asked = std::getenv("QUILLBIN_E2E_ROUNDS");
        return asked ? std::max(1, std::atoi(asked)) : 3;
    }
    // True once the process catches SIGTERM (its handler is in place).
    static bool catchesSigterm(Process* process) {
        std::ifstream status("/proc/" + std::to_string(process->pid()) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0) {
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
            }
        }
        return false;
    }
    Process* restart() {
        Process* started = startQuillbin("quillbin-" + std::to_string(++starts_),
                                         {"QUILLBIN_TEST_LOG_CLIPBOARD=1", "QUILLBIN_TEST_LOG_HOTKEY=1"});
        if (!started) return nullptr;
        // Started in full: the hotkey is registered after the clipboard's set-up.
        EXPECT_TRUE(waitFor([&] { return started->log().find("test-hook: hotkey ") != std::string::npos; }, kDeadline))
            << started->log();
        return started;
    }
    // After SIGTERM: the program ends with status 0 and the history it wrote holds `text`.
    void expectSavedAtQuit(Process* program, const std::string& text) {
        EXPECT_EQ(program->wait(kDeadline), 0) << program->log();
        const auto entries = history();
        ASSERT_TRUE(entries) << program->log();
        EXPECT_EQ(entriesWithText(*entries, text).size(), 1u) << program->log();
    }

private:
    int starts_ = 0;
};

TEST_F(ClipboardQuit, ACopyBeingReadWhenSigtermComesIsSaved) {
    struct Case {
        std::string name;
        std::vector<std::string> offer;
        std::string servedLine, text;
    };
    const std::string large(1'000'000, 'x');
    for (int round = 0; round < rounds(); ++round) {
        // Served whole, SIGTERM sent by the owner as it answers; and in pieces,
        // 16 of 64 KB 20 ms apart, SIGTERM at the first request.
        if (quillbin->wait(0ms)) quillbin = restart();
        ASSERT_NE(quillbin, nullptr);
        for (const Case& c :
             {Case{"served",
                   {"--offer", "UTF8_STRING", "served " + std::to_string(round), "--term-after-served",
                    std::to_string(quillbin->pid())},
                   "served UTF8_STRING", "served " + std::to_string(round)},
              Case{"in pieces", {"--offer-size", "UTF8_STRING", "1000000", "--piece", "65536", "--delay-ms", "20"},
                   "request UTF8_STRING", large}}) {
            SCOPED_TRACE(c.name + ", round " + std::to_string(round));
            if (quillbin->wait(0ms)) quillbin = restart();
            ASSERT_NE(quillbin, nullptr);
            Process* source = owner(c.offer);
            ASSERT_TRUE(waitForLine(source, c.servedLine)) << source->log();
            if (c.name != "served") quillbin->signal(SIGTERM);
            expectSavedAtQuit(quillbin, c.text);
            source->stop();
            if (c.name == "in pieces") std::filesystem::remove(historyFile());  // 1 MB entries: one at a time
        }
    }
}

TEST_F(ClipboardQuit, SigtermWhileStartingIsACleanQuitThatSavesTheClipboard) {
    quillbin->stop();
    Process* source = owner({"--offer", "UTF8_STRING", "there before the start"});
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(historyFile());
        quillbin = startQuillbin("quillbin-early-" + std::to_string(round), {"QUILLBIN_TEST_LOG_CLIPBOARD=1"});
        ASSERT_NE(quillbin, nullptr);
        // At the earliest moment the program can act on it.
        ASSERT_TRUE(waitFor([&] { return catchesSigterm(quillbin) || !quillbin->running(); }, kDeadline));
        quillbin->signal(SIGTERM);
        expectSavedAtQuit(quillbin, "there before the start");
    }
    EXPECT_TRUE(source->running()) << source->log();
}

}  // namespace
}  // namespace quillbin::e2e

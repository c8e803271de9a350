// Real editors from the archive: a copy in a GTK 3 program (Mousepad) and in a
// Qt program (FeatherPad) is recorded as the user selected it, and is still
// there to paste after the editor has been closed. GTK's own clipboard code
// (a small GTK 3 program) with xclip: a copy made as another program leaves
// wins, and an oversize copy costs nothing of the next one.
#include <csignal>

#include "clipboard_session.h"

namespace quillbin::e2e {
namespace {

class ClipboardEditors : public ClipboardSession {
protected:
    // Runs `editor` on a file holding `text`, selects it all and copies it.
    Process* copyIn(const std::string& editor, const std::string& windowClass, const std::string& text) {
        const auto file = writeFile(editor + ".txt", text);
        Process* process = session->start(editor, {editor, file.string()});
        std::string window;
        EXPECT_TRUE(waitFor(
            [&] {
                auto [status, ids] = run({"xdotool", "search", "--onlyvisible", "--class", windowClass});
                if (status != 0 || ids.empty()) return false;
                window = ids.substr(0, ids.find('\n'));
                return true;
            },
            kDeadline))
            << editor << " shows no window:\n" << process->log();
        // Typed through XTest into the active window: toolkits ignore sent key events.
        run({"xdotool", "windowactivate", "--sync", window});
        run({"xdotool", "key", "ctrl+a"});
        run({"xdotool", "key", "ctrl+c"});
        return process;
    }
    // The GTK 3 copier (gtk_copier.py) with these arguments.
    Process* gtkCopier(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/python3", QUILLBIN_GTK_COPIER};
        argv.insert(argv.end(), args.begin(), args.end());
        Process* copier = session->start("gtk-copier-" + std::to_string(++copiers_), argv);
        EXPECT_TRUE(copier && waitForLine(copier, "copied 1")) << (copier ? copier->log() : "");
        return copier;
    }

private:
    int copiers_ = 0;
};

TEST_F(ClipboardEditors, ACopyIsRecordedAsSelectedAndOutlivesTheEditor) {
    const std::string text = "첫 줄\n둘째 줄\n셋째";
    struct Editor {
        std::string program, windowClass;
    };
    for (const Editor& editor : {Editor{"mousepad", "mousepad"}, Editor{"featherpad", "featherpad"}}) {
        SCOPED_TRACE(editor.program);
        const std::string copied = text + " (" + editor.program + ")";
        Process* process = copyIn(editor.program, editor.windowClass, copied);
        ASSERT_TRUE(waitForTopText(copied)) << quillbin->log() << process->log();

        // Quitting hands the copy to the clipboard manager (SAVE_TARGETS).
        const auto handedOver = [&] {
            std::size_t count = 0;
            const std::string log = quillbin->log();
            for (auto at = log.find("test-hook: clipboard handed over"); at != std::string::npos;
                 at = log.find("test-hook: clipboard handed over", at + 1)) {
                ++count;
            }
            return count;
        };
        const std::size_t before = handedOver();
        run({"xdotool", "key", "ctrl+q"});
        ASSERT_TRUE(process->wait(kDeadline).has_value()) << editor.program << " did not quit";
        EXPECT_EQ(handedOver(), before + 1) << quillbin->log();
        EXPECT_EQ(paste(), copied) << quillbin->log();
        EXPECT_EQ(entriesWithText(*history(), copied).size(), 1u);
    }
}

TEST_F(ClipboardEditors, ACopyMadeAsXclipLeavesIsKeptOverXclipsCopy) {
    // The GTK program copies the moment it hears that xclip has left: at the
    // time the program takes the clipboard back for xclip's copy.
    constexpr int kRounds = 8;
    std::vector<std::string> texts{"gtk 0"};
    for (int i = 1; i <= kRounds; ++i) texts.push_back("gtk " + std::to_string(i));
    texts.insert(texts.begin(), "--on-departure");
    Process* gtk = gtkCopier(texts);
    ASSERT_TRUE(waitForTopText("gtk 0")) << quillbin->log();
    for (int i = 1; i <= kRounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        const std::string mine = "xclip " + std::to_string(i), theirs = "gtk " + std::to_string(i);
        // xclip serves one request for its text (TARGETS aside), then leaves.
        Process* xclip = session->start("xclip-" + std::to_string(i),
                                        {"xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-loops",
                                         "1", "-i", writeFile("xclip.txt", mine).string()});
        ASSERT_TRUE(xclip && xclip->wait(kDeadline).has_value()) << quillbin->log();
        ASSERT_TRUE(waitForLine(gtk, "copied " + std::to_string(i + 1))) << gtk->log();
        // (xclip's copy may be taken together with it: changes closer than the
        // store's interval are, the latest winning.)
        ASSERT_TRUE(waitForTopText(theirs)) << quillbin->log();
        EXPECT_EQ(paste(), theirs) << quillbin->log();
    }
}

TEST_F(ClipboardEditors, AnOversizeCopyCostsNothingOfTheNextLargeOneFromTheSameGtkProgram) {
    // 40 MB of text, over the 32 MB kept: GTK sends it in pieces, and keeps
    // sending to the window that asked after the program has given up.
    Process* gtk = gtkCopier({"@x*40000000", "@y*3000000"});
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("is larger than 33554432 bytes") != std::string::npos; },
                        kDeadline))
        << quillbin->log();
    gtk->signal(SIGUSR1);
    ASSERT_TRUE(waitForLine(gtk, "copied 2")) << gtk->log();
    const auto entry = waitForTopText(std::string(3'000'000, 'y'));
    ASSERT_TRUE(entry) << quillbin->log();
    EXPECT_EQ(entry->at("kind"), "text");
}

}  // namespace
}  // namespace quillbin::e2e

// Real editors from the archive: a copy in a GTK 3 program (Mousepad) and in a
// Qt program (FeatherPad) is recorded as the user selected it, and is still
// there to paste after the editor has been closed.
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

}  // namespace
}  // namespace quillbin::e2e

// The paste chord is left alone everywhere but over a file manager's view: other
// windows and text fields in the file manager get it (file_manager_real_test.cpp
// has the saves in real file managers).

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "quillbin_session.h"
#include "test_images.h"
#include "x_desk.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStemPrefix = "붙여넣은 이미지 ";
const std::string kFieldText = "붙여넣기 텍스트";

std::vector<fs::path> pastedImagesIn(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kStemPrefix) && name.ends_with(".png")) found.push_back(entry.path());
    }
    return found;
}

class FinderPaste : public QuillbinSession {
protected:
    struct Window {
        Process* process = nullptr;
        std::uint32_t xid = 0;
    };

    void SetUp() override {
        QuillbinSession::SetUp();
        if (HasFatalFailure()) return;
        x = std::make_unique<XDesk>(session->display());
        // A quote and a space in the path: the file is named to the file manager as a URI.
        folder = session->root() / "shown \"folder\"";
        fs::create_directories(folder);
        quillbin = startQuillbin();
        ASSERT_NE(quillbin, nullptr);
        ASSERT_TRUE(waitFor([&] { return quillbin->log().find("file manager image paste is active") != std::string::npos; },
                            kDeadline))
            << quillbin->log();
        png = session->root() / "copied-picture.png";  // removed with the session
        ASSERT_TRUE(writePng(Picture{}, png));
    }

    // A window passing for the application with this WM_CLASS, made active.
    Window openWindow(const std::string& name, const std::string& instance, const std::string& windowClass,
                      const std::string& focus) {
        Window window;
        window.process = session->start(name,
                                        {QUILLBIN_FILE_MANAGER_WINDOW, "--class", instance, windowClass, "--focus", focus},
                                        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"});
        if (!window.process) return window;
        waitFor([&] { return window.process->log().find("xid ") != std::string::npos; }, kDeadline);
        const std::string log = window.process->log();
        if (auto at = log.find("xid "); at != std::string::npos) window.xid = std::uint32_t(std::stoul(log.substr(at + 4)));
        if (!waitFor([&] { return x->activeWindow() == window.xid; }, kDeadline)) {
            ADD_FAILURE() << name << " did not become the active window";
        }
        return window;
    }

    // The focused element's role in `pid` as the program reads it, once `ready` holds for it.
    template <typename Ready>
    std::string focusedRole(pid_t pid, Ready ready) {
        std::string role;
        waitFor(
            [&] {
                Process* probe = session->start("probe-" + std::to_string(++probes_),
                                                {QUILLBIN_FOCUSED_ROLE_PROBE, std::to_string(pid)});
                if (!probe || !probe->wait(10s)) return false;
                const std::string log = probe->log();
                const auto at = log.find("role ");
                role = at == std::string::npos ? "" : log.substr(at + 5, log.find('\n', at) - at - 5);
                return ready(role);
            },
            kDeadline);
        return role;
    }

    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Process* process = session->start("xdotool-" + std::to_string(++presses_), args);
        ASSERT_TRUE(process && process->wait(10s) == 0);
    }
    void pressPasteChord() { xdotool({"key", "ctrl+v"}); }

    bool holdsChord(bool held) {
        return waitFor([&] { return x->pasteChordHeldByAnother() == held; }, kDeadline);
    }

    std::unique_ptr<XDesk> x;
    fs::path folder;
    fs::path png;
    Process* quillbin = nullptr;
    int probes_ = 0;
    int presses_ = 0;
};

TEST_F(FinderPaste, OtherWindowsGetTheChordUntouched) {
    offer({"--data-file", "image/png", png.string(), "--text", kFieldText});
    openWindow("files", "org.gnome.Nautilus", "Nautilus", "list");
    ASSERT_TRUE(holdsChord(true));

    Window editor = openWindow("editor", "editor", "Editor", "text");
    ASSERT_TRUE(holdsChord(false)) << "the grab is let go when no file manager is in front";
    pressPasteChord();
    EXPECT_TRUE(waitFor([&] { return editor.process->log().find("text " + kFieldText + "\n") != std::string::npos; },
                        kDeadline))
        << editor.process->log();
    EXPECT_TRUE(pastedImagesIn(folder).empty());
    EXPECT_EQ(quillbin->log().find("saving file"), std::string::npos);
}

TEST_F(FinderPaste, TextFieldInTheFileManagerGetsThePaste) {
    offer({"--data-file", "image/png", png.string(), "--text", kFieldText});
    Window files = openWindow("files", "org.gnome.Nautilus", "Nautilus", "text");
    const std::string role = focusedRole(files.process->pid(), [](const std::string& r) { return r.starts_with("AX"); });
    ASSERT_TRUE(role == "AXTextField" || role == "AXTextArea") << role;
    ASSERT_TRUE(holdsChord(true));

    pressPasteChord();
    EXPECT_TRUE(waitFor([&] { return files.process->log().find("text " + kFieldText + "\n") != std::string::npos; },
                        kDeadline))
        << files.process->log() << quillbin->log();
    EXPECT_TRUE(pastedImagesIn(folder).empty());
    EXPECT_EQ(quillbin->log().find("saving file"), std::string::npos);
}

// The chord is typed again only once the user has let go of V: typed while the
// user's own V is still down it reaches the window as a repeat of that key, and
// file managers ignore it.
TEST_F(FinderPaste, ChordIsTypedAgainOnlyOnceVIsLetGo) {
    ASSERT_TRUE(xclipCopy("image/png", png));
    Window files = openWindow("files", "org.gnome.Nautilus", "Nautilus", "list");
    ASSERT_TRUE(holdsChord(true));
    const auto typedAgain = [&] { return files.process->log().find("list key Ctrl+V\n") != std::string::npos; };

    // Without key repeat: this is about the wait, not about repeats.
    Process* noRepeat = session->start("xset", {"xset", "r", "off"});
    ASSERT_TRUE(noRepeat && noRepeat->wait(10s) == 0);
    xdotool({"keydown", "ctrl+v"});
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("saving file") != std::string::npos; }, kDeadline))
        << quillbin->log();
    xdotool({"sleep", "0.8"});  // the session's clock: past the moment the offer is ready
    EXPECT_FALSE(typedAgain()) << "typed again while V is down\n" << files.process->log();

    xdotool({"keyup", "v", "ctrl"});
    EXPECT_TRUE(waitFor(typedAgain, kDeadline)) << files.process->log() << quillbin->log();
}

// An accessibility bus that takes the focus query and never answers: the key
// press costs the program's deadline once, the keyboard is free at once, and the
// text beside the picture is pasted (nothing can tell the focus).
TEST_F(FinderPaste, HungAccessibilityBusNeverHoldsTheKeyboard) {
    quillbin->stop();
    const std::string address = "unix:path=" + (session->root() / "a11y-bus").string();
    ASSERT_TRUE(session->start("a11y-bus", {"dbus-daemon", "--session", "--nofork", "--address=" + address}));
    Process* registry = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            registry = session->start("stalled-registry-" + std::to_string(++probes_), {QUILLBIN_STALLED_REGISTRY, address});
            return registry && !registry->wait(1s) && registry->log().find("ready\n") != std::string::npos;
        },
        kDeadline));
    quillbin = startQuillbin("quillbin-hung-bus", {"AT_SPI_BUS_ADDRESS=" + address, "QUILLBIN_TEST_REPORT_GRAB=1"});
    ASSERT_TRUE(quillbin);
    ASSERT_TRUE(waitFor([&] { return quillbin->log().find("file manager image paste is active") != std::string::npos; },
                        kDeadline));

    offer({"--data-file", "image/png", png.string(), "--text", kFieldText});
    Window files = openWindow("files", "org.gnome.Nautilus", "Nautilus", "text");
    ASSERT_TRUE(holdsChord(true));
    pressPasteChord();
    EXPECT_TRUE(waitFor([&] { return files.process->log().find("text " + kFieldText + "\n") != std::string::npos; },
                        kDeadline))
        << files.process->log() << quillbin->log();
    EXPECT_NE(registry->log().find("call "), std::string::npos) << "the query reached the hung bus";

    Window editor = openWindow("editor", "editor", "Editor", "text");
    xdotool({"type", "--delay", "20", "free"});
    EXPECT_TRUE(waitFor([&] { return editor.process->log().find("text free\n") != std::string::npos; }, kDeadline))
        << editor.process->log();
    const std::string log = quillbin->log();
    const auto at = log.find("paste chord answered in ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_LE(std::stol(log.substr(at + 24)), 300'000) << "microseconds the keyboard waited";
    EXPECT_TRUE(pastedImagesIn(folder).empty());
}

}  // namespace
}  // namespace quillbin::e2e

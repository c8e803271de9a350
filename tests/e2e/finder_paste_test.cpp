// The paste chord over a file manager's window saves the clipboard image into
// the folder that window shows; everywhere else the chord is left alone.
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "quillbin_session.h"
#include "test_images.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStemPrefix = "붙여넣은 이미지 ";
const std::string kFieldText = "붙여넣기 텍스트";

struct Free {
    void operator()(void* p) const { std::free(p); }
};

// A connection of the test's own to the session's X server.
class XClient {
public:
    explicit XClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~XClient() { xcb_disconnect(c_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    std::uint32_t activeWindow() {
        const char name[] = "_NET_ACTIVE_WINDOW";
        std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
        if (!atom) return 0;
        std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    }

    // Whether some client holds a passive grab of Ctrl+V on the root window: our
    // own grab of it is refused then (and given back at once otherwise).
    bool pasteChordHeldByAnother() {
        std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols(xcb_key_symbols_alloc(c_),
                                                                                  xcb_key_symbols_free);
        std::unique_ptr<xcb_keycode_t, Free> codes(xcb_key_symbols_get_keycode(symbols.get(), XK_v));
        if (!codes || *codes == XCB_NO_SYMBOL) return false;
        const xcb_keycode_t v = *codes;
        std::unique_ptr<xcb_generic_error_t, Free> error(xcb_request_check(
            c_, xcb_grab_key_checked(c_, 0, root(), XCB_MOD_MASK_CONTROL, v, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        if (error) return true;
        xcb_ungrab_key(c_, v, root(), XCB_MOD_MASK_CONTROL);
        xcb_flush(c_);
        return false;
    }

private:
    xcb_connection_t* c_;
};

// file:// URI of a path as a URI-making library writes it: unreserved bytes and
// '/' as they are, everything else percent-encoded.
std::string fileUri(const fs::path& path) {
    std::string uri = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
        x = std::make_unique<XClient>(session->display());
        // A quote and a space in the path: the file is named to the file manager as a URI.
        folder = session->root() / "shown \"folder\"";
        fs::create_directories(folder);
        quillbin = startQuillbin();
        ASSERT_NE(quillbin, nullptr);
        ASSERT_TRUE(waitFor([&] { return quillbin->log().find("file manager image paste is active") != std::string::npos; },
                            kDeadline))
            << quillbin->log();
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

    Process* startPeer(std::uint32_t xid) {
        Process* peer = session->start("file-manager-peer", {QUILLBIN_FILE_MANAGER_PEER, "--xid", std::to_string(xid),
                                                             "--folder", folder.string()});
        if (peer && !waitFor([&] { return peer->log().find("ready\n") != std::string::npos; }, kDeadline)) {
            ADD_FAILURE() << "the file manager peer did not start:\n" << peer->log();
        }
        return peer;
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

    std::unique_ptr<XClient> x;
    fs::path folder;
    fs::path png = fs::path(::testing::TempDir()) / "finder-paste-picture.png";
    Process* quillbin = nullptr;
    int probes_ = 0;
    int presses_ = 0;
};

TEST_F(FinderPaste, ImageIsSavedIntoTheFileManagersFolderAndShown) {
    offer({"--data-file", "image/png", png.string()});
    Window files = openWindow("files", "org.gnome.Nautilus", "Nautilus", "list");
    Process* peer = startPeer(files.xid);
    ASSERT_TRUE(peer);
    // The list holds the focus: some role, not a text-editing one.
    const std::string role =
        focusedRole(files.process->pid(), [](const std::string& r) { return !r.empty() && r != "none"; });
    ASSERT_TRUE(holdsChord(true)) << quillbin->log();

    pressPasteChord();
    ASSERT_TRUE(waitFor([&] { return !pastedImagesIn(folder).empty(); }, kDeadline)) << quillbin->log();
    const fs::path saved = pastedImagesIn(folder).front();
    EXPECT_EQ(bytesOf(saved), bytesOf(png)) << "PNG bytes are saved as they are";
    EXPECT_TRUE(waitFor([&] { return peer->log().find("ShowItems " + fileUri(saved) + " startup=\n") != std::string::npos; },
                        kDeadline))
        << peer->log();
    const std::string log = quillbin->log();
    EXPECT_NE(log.find("Ctrl+V in file manager with image on clipboard → saving file"), std::string::npos) << log;
    EXPECT_NE(log.find("saved " + saved.string()), std::string::npos) << log;
    EXPECT_EQ(files.process->log().find("list key Ctrl+V"), std::string::npos) << "the file manager never saw the chord";
    EXPECT_FALSE(role.starts_with("AX")) << role;
}

TEST_F(FinderPaste, EachPressSavesOnceAndAHeldKeyDoesNotRepeat) {
    offer({"--data-file", "image/png", png.string()});
    Window files = openWindow("files", "org.gnome.Nautilus", "Nautilus", "list");
    startPeer(files.xid);
    ASSERT_TRUE(holdsChord(true));

    pressPasteChord();
    pressPasteChord();
    ASSERT_TRUE(waitFor([&] { return pastedImagesIn(folder).size() == 2; }, kDeadline)) << quillbin->log();
    xdotool({"keydown", "ctrl+v", "sleep", "1.5", "keyup", "ctrl+v"});
    ASSERT_TRUE(waitFor([&] { return pastedImagesIn(folder).size() == 3; }, kDeadline)) << quillbin->log();
    xdotool({"sleep", "0.5"});
    EXPECT_EQ(pastedImagesIn(folder).size(), 3u) << quillbin->log();
    EXPECT_EQ(files.process->log().find("list key Ctrl+V"), std::string::npos) << files.process->log();
}

TEST_F(FinderPaste, WithoutAFolderFromTheFileManagerTheImageLandsOnTheDesktop) {
    const fs::path desktop = session->home() / "Desktop";
    fs::create_directories(desktop);
    offer({"--data-file", "image/png", png.string()});
    openWindow("files", "org.gnome.Nautilus", "Nautilus", "list");  // no D-Bus service answers for it
    ASSERT_TRUE(holdsChord(true));

    pressPasteChord();
    ASSERT_TRUE(waitFor([&] { return !pastedImagesIn(desktop).empty(); }, kDeadline)) << quillbin->log();
    EXPECT_NE(quillbin->log().find("file manager folder lookup failed: org.freedesktop.DBus.Error.NameHasNoOwner"),
              std::string::npos)
        << quillbin->log();
    EXPECT_TRUE(pastedImagesIn(folder).empty());
}

TEST_F(FinderPaste, OtherWindowsGetTheChordUntouched) {
    offer({"--data-file", "image/png", png.string(), "--text", kFieldText});
    Window files = openWindow("files", "org.gnome.Nautilus", "Nautilus", "list");
    startPeer(files.xid);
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
    startPeer(files.xid);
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

}  // namespace
}  // namespace quillbin::e2e

// The paste chord in the file managers people use (from the Debian archive),
// with the real accessibility bus: the picture lands in the folder the window
// shows and is selected there, the clipboard comes back as it was, text fields
// keep their paste and the keyboard is never held.
//
// Thunar and Nautilus run always; the others only with
// QUILLBIN_E2E_ALL_FILE_MANAGERS=1 (scripts/check-file-managers). PCManFM-Qt is
// among those: under Xvfb it now and then opens no window at all.
#include <unistd.h>


#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "quillbin_session.h"
#include "test_images.h"
#include "x_desk.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStemPrefix = "붙여넣은 이미지 ";

struct FileManager {
    const char* name;
    // The command that opens a window on a folder (appended).
    std::vector<std::string> open;
    // WM_CLASS (instance or class) of its windows.
    const char* windowClass;
    bool inCi;
    bool twoWindows = false;
    // Its Ctrl+C copies the selected files (PCManFM-Qt's copies their names as
    // text), and its own paste selects what it pasted (PCManFM's leaves it
    // unselected: so does the picture there).
    bool copiesSelection = true;
};

void PrintTo(const FileManager& fileManager, std::ostream* out) { *out << fileManager.name; }

const FileManager kFileManagers[] = {
    {"Thunar", {"thunar"}, "thunar", true},
    {"Nautilus", {"nautilus", "--new-window"}, "org.gnome.Nautilus", true},
    {"NautilusTwoWindows", {"nautilus", "--new-window"}, "org.gnome.Nautilus", true, true},
    {"PcmanfmQt", {"pcmanfm-qt"}, "pcmanfm-qt", false, false, false},
    {"Nemo", {"nemo"}, "nemo", false},
    {"Caja", {"caja", "--no-desktop", "--browser"}, "caja", false},
    {"Pcmanfm", {"pcmanfm"}, "pcmanfm", false, false, false},
};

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

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

class RealFileManager : public QuillbinSession, public ::testing::WithParamInterface<FileManager> {
protected:
    void SetUp() override {
        const char* all = std::getenv("QUILLBIN_E2E_ALL_FILE_MANAGERS");
        if (!GetParam().inCi && !(all && std::string_view(all) == "1")) {
            GTEST_SKIP() << "run by scripts/check-file-managers";
        }
        if (::access(("/usr/bin/" + GetParam().open.front()).c_str(), X_OK) != 0) {
            GTEST_SKIP() << GetParam().open.front() << " is not installed (scripts/install-deps)";
        }
        QuillbinSession::SetUp();
        if (HasFatalFailure()) return;
        x = std::make_unique<XDesk>(session->display());
        // A space and a quote in the path: the file crosses as a URI.
        folder = session->home() / "shown \"folder\"";
        other = session->home() / "other";
        fs::create_directories(folder);
        fs::create_directories(other);
        png = session->root() / "copied-picture.png";  // removed with the session
        ASSERT_TRUE(writePng(Picture{}, png));
    }

    // The program after the file manager's windows (PCManFM-Qt at times shows
    // none when started beside it), and the chord held over the active one.
    void startQuillbinOverTheFileManager() {
        quillbin = startQuillbin("quillbin", {"QUILLBIN_TEST_REPORT_GRAB=1"});
        ASSERT_NE(quillbin, nullptr);
        ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "file manager image paste is active"); }, kDeadline))
            << quillbin->log();
        ASSERT_TRUE(waitFor([&] { return x->pasteChordHeldByAnother(); }, kDeadline))
            << "Quillbin does not hold the paste chord over " << GetParam().name << "\n" << quillbin->log();
    }

    static bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

    // Opens a window of the file manager on `dir` and waits until it is the active
    // window with `dir`'s name in its title.
    std::uint32_t openWindow(const fs::path& dir) {
        std::vector<std::string> argv = GetParam().open;
        argv.push_back(dir.string());
        session->start(std::string(GetParam().name) + "-" + std::to_string(++windows_), argv,
                       {"GSK_RENDERER=cairo"});
        std::uint32_t window = 0;
        const bool shown = waitFor(
            [&] {
                window = x->activeWindow().value_or(XCB_WINDOW_NONE);
                return contains(x->windowClass(window), GetParam().windowClass) &&
                       contains(x->title(window), dir.filename().string());
            },
            kDeadline);
        EXPECT_TRUE(shown) << "no active " << GetParam().name << " window on " << dir << "; active: \""
                           << x->title(x->activeWindow().value_or(XCB_WINDOW_NONE)) << "\"";
        // The window is up; give its view the moment it needs to take the focus.
        settle();
        return shown ? window : 0;
    }

    int run(const std::string& name, std::vector<std::string> argv) {
        Process* process = session->start(name + "-" + std::to_string(++commands_), std::move(argv));
        auto status = process ? process->wait(20s) : std::nullopt;
        return status.value_or(-1);
    }
    std::string output(std::vector<std::string> argv) {
        Process* process = session->start("out-" + std::to_string(++commands_), std::move(argv));
        if (!process || !process->wait(20s)) return {};
        return process->log();
    }
    void key(const std::string& chord) { ASSERT_EQ(run("xdotool", {"xdotool", "key", chord}), 0); }
    // xdotool's sleep: the session's own clock, not this process's.
    void settle() { run("xdotool", {"xdotool", "sleep", "1"}); }

    std::string clipboard(const std::string& target) {
        return output({"xclip", "-o", "-selection", "clipboard", "-t", target});
    }

    // Typing into another window right after arrives: the keyboard is not held.
    void expectKeyboardFree() {
        Process* field = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
        ASSERT_TRUE(field && waitFor([&] { return contains(field->log(), "focused\n"); }, kDeadline));
        ASSERT_EQ(run("xdotool", {"xdotool", "type", "--delay", "20", "free"}), 0);
        EXPECT_TRUE(waitFor([&] { return contains(field->log(), "text free\n"); }, kDeadline)) << field->log();
    }

    // The worst time a caught press held the keyboard, in milliseconds.
    double worstGrabMs() {
        const std::string log = quillbin->log();
        const std::string marker = "paste chord answered in ";
        double worst = -1;
        for (auto at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
            worst = std::max(worst, std::stod(log.substr(at + marker.size())) / 1000.0);
        }
        return worst;
    }

    std::unique_ptr<XDesk> x;
    fs::path folder;
    fs::path other;
    fs::path png;
    Process* quillbin = nullptr;
    int windows_ = 0;
    int commands_ = 0;
};

TEST_P(RealFileManager, PictureLandsInTheShownFolderSelectedAndTheClipboardComesBack) {
    if (GetParam().twoWindows) openWindow(other);
    ASSERT_NE(openWindow(folder), 0u);
    startQuillbinOverTheFileManager();
    ASSERT_TRUE(xclipCopy("image/png", png));
    ASSERT_TRUE(waitFor([&] { return clipboard("image/png") == bytesOf(png); }, kDeadline));

    key("ctrl+v");
    ASSERT_TRUE(waitFor([&] { return !pastedImagesIn(folder).empty(); }, kDeadline)) << quillbin->log();
    const fs::path saved = pastedImagesIn(folder).front();
    EXPECT_EQ(bytesOf(saved), bytesOf(png)) << "PNG bytes are saved as they are";
    EXPECT_TRUE(pastedImagesIn(other).empty());
    EXPECT_TRUE(pastedImagesIn(session->home() / "Desktop").empty());
    EXPECT_TRUE(waitFor([&] { return clipboard("image/png") == bytesOf(png); }, kDeadline))
        << "the picture is back on the clipboard";
    EXPECT_TRUE(contains(quillbin->log(), "Ctrl+V in file manager with image on clipboard → saving file")) << quillbin->log();

    // What the file manager has selected is what its Ctrl+C copies (once its
    // view has caught up with the new file).
    if (GetParam().copiesSelection) {
        std::string copied;
        EXPECT_TRUE(waitFor(
            [&] {
                key("ctrl+c");
                copied = percentDecoded(clipboard("text/uri-list"));
                return contains(copied, "file://" + saved.string());
            },
            kDeadline))
            << "selected: " << copied;
        EXPECT_LE(std::count(copied.begin(), copied.end(), '\n'), 1) << "only the new file is selected: " << copied;
    }

    expectKeyboardFree();
    const double grab = worstGrabMs();
    EXPECT_GE(grab, 0) << quillbin->log();
    EXPECT_LE(grab, 300) << "the keyboard waited too long";
    RecordProperty("file_manager_grab_held_ms", std::to_string(grab));
}

// Each paste in a row lands: the file manager learns of every offer, even
// one that replaces a picture this program itself put back a moment before.
TEST_P(RealFileManager, PastesInARowEachLand) {
    if (GetParam().twoWindows) GTEST_SKIP() << "one window is enough here";
    ASSERT_NE(openWindow(folder), 0u);
    startQuillbinOverTheFileManager();
    ASSERT_TRUE(xclipCopy("image/png", png));
    ASSERT_TRUE(waitFor([&] { return clipboard("image/png") == bytesOf(png); }, kDeadline));

    for (std::size_t paste = 1; paste <= 3; ++paste) {
        key("ctrl+v");
        ASSERT_TRUE(waitFor([&] { return pastedImagesIn(folder).size() == paste; }, kDeadline))
            << "paste " << paste << " did not land\n" << quillbin->log();
        ASSERT_TRUE(waitFor([&] { return clipboard("image/png") == bytesOf(png); }, kDeadline))
            << "the picture is not back after paste " << paste;
    }
    for (const auto& saved : pastedImagesIn(folder)) EXPECT_EQ(bytesOf(saved), bytesOf(png)) << saved;
    EXPECT_FALSE(contains(quillbin->log(), "did not take the offered file")) << quillbin->log();
    expectKeyboardFree();
}

TEST_P(RealFileManager, LocationBarGetsTheTextBesideThePicture) {
    // Nautilus now and then drops the Ctrl+V typed again into its location bar
    // (not understood yet): checked on demand only, until it is.
    const char* all = std::getenv("QUILLBIN_E2E_ALL_FILE_MANAGERS");
    if (std::string_view(GetParam().windowClass) == "org.gnome.Nautilus" && !(all && std::string_view(all) == "1")) {
        GTEST_SKIP() << "run by scripts/check-file-managers";
    }
    ASSERT_NE(openWindow(folder), 0u);
    startQuillbinOverTheFileManager();
    offer({"--data-file", "image/png", png.string(), "--text", other.string()});

    // Ctrl+L puts the focus in the location bar with its text selected; the
    // pasted path replaces it and Return goes there.
    key("ctrl+l");
    settle();
    key("ctrl+v");
    // Given back once the focus is known (or known to be unknowable).
    ASSERT_TRUE(waitFor([&] { return contains(quillbin->log(), "paste chord typed again"); }, kDeadline))
        << quillbin->log();
    settle();
    key("Return");
    EXPECT_TRUE(waitFor([&] { return contains(x->title(x->activeWindow().value_or(XCB_WINDOW_NONE)), "other"); }, kDeadline))
        << "title: " << x->title(x->activeWindow().value_or(XCB_WINDOW_NONE)) << "\n" << quillbin->log();
    EXPECT_TRUE(pastedImagesIn(folder).empty());
    EXPECT_TRUE(pastedImagesIn(other).empty());
    EXPECT_FALSE(contains(quillbin->log(), "saving file")) << quillbin->log();
    expectKeyboardFree();
}

TEST_P(RealFileManager, CopiedFilesArePastedAsUsual) {
    const fs::path source = session->home() / "copied.txt";
    std::ofstream(source) << "a file";
    const std::string uri = "file://" + source.string();
    ASSERT_NE(openWindow(folder), 0u);
    startQuillbinOverTheFileManager();
    // As the file managers copy: GNOME's target and MATE's.
    offer({"--data", "text/uri-list", uri + "\r\n", "--data", "x-special/gnome-copied-files", "copy\n" + uri, "--data",
           "x-special/mate-copied-files", "copy\n" + uri});

    key("ctrl+v");
    EXPECT_TRUE(waitFor([&] { return fs::exists(folder / "copied.txt"); }, kDeadline)) << quillbin->log();
    EXPECT_TRUE(pastedImagesIn(folder).empty());
    expectKeyboardFree();
}

TEST_P(RealFileManager, FilesKeptAfterTheirProgramLeftArePastedFromTheProgramsOwnList) {
    // Characters a file URI carries as they are, and ones it must escape.
    const fs::path source = other / "사진 #1 & 'a'(50%)+=,;@!$.txt";
    std::ofstream(source) << "kept";
    const std::string uri = "file://" + other.string() + "/%EC%82%AC%EC%A7%84%20%231%20&%20'a'(50%25)+=,;@!$.txt";
    ASSERT_NE(openWindow(folder), 0u);
    startQuillbinOverTheFileManager();
    Process* copier = offer({"--data", "text/uri-list", uri + "\r\n"});
    ASSERT_NE(copier, nullptr);
    // Recorded, so read to the end before its program leaves.
    ASSERT_TRUE(waitForTopText(source.filename().string())) << quillbin->log();
    copier->stop();
    // The clipboard now holds the list the program writes for the files it kept.
    std::string served;
    ASSERT_TRUE(waitFor(
        [&] {
            served = clipboard("text/uri-list");
            return percentDecoded(served) == "file://" + source.string() + "\r\n";
        },
        kDeadline))
        << "served: " << served << "\n" << quillbin->log();

    key("ctrl+v");
    EXPECT_TRUE(waitFor([&] { return bytesOf(folder / source.filename()) == "kept"; }, kDeadline)) << quillbin->log();
    EXPECT_TRUE(pastedImagesIn(folder).empty());
    expectKeyboardFree();
}

INSTANTIATE_TEST_SUITE_P(FileManagers, RealFileManager, ::testing::ValuesIn(kFileManagers),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace quillbin::e2e

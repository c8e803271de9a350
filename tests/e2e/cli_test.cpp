// The `quillbin` command against the running program, under X11 (Xvfb and
// openbox) and Wayland (headless sway): every command's effect seen from
// outside (the history file, the clipboard through xclip or wl-paste, the
// panel's window, text pasted into a real window), its refusals, and the
// command line with no program running or no display at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "quillbin_session.h"
#include "sway_tree.h"
#include "test_images.h"

namespace quillbin::e2e {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Whether a client's protocol log (WAYLAND_DEBUG=1) shows its keyboard focus
// given to it: "wl_keyboard@<n>.enter(".
bool keyboardEntered(std::string_view log) {
    constexpr std::string_view kKeyboard = "wl_keyboard@";
    for (auto at = log.find(kKeyboard); at != std::string_view::npos; at = log.find(kKeyboard, at + 1)) {
        auto rest = log.substr(at + kKeyboard.size());
        const auto digits = rest.find_first_not_of("0123456789");
        if (digits != 0 && digits != std::string_view::npos && rest.substr(digits).starts_with(".enter(")) return true;
    }
    return false;
}

// What foot runs to keep what is pasted into it: the bytes as they come (the
// terminal would hold a line back until its end).
constexpr const char* kTerminalReader = R"(stty -icanon -echo; exec cat > "$1")";

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line in the session, its output and errors kept apart.
class CliSession : public QuillbinSession {
protected:

    // `quillbin args…` with `input` on standard input; the environment may be changed.
    CliRun quillbin(std::vector<std::string> args, const std::string& input = {},
                 const std::vector<std::string>& env = {}) {
        args.insert(args.begin(), QUILLBIN_BINARY);
        return shell(R"(exec "$@")", args, input, env);
    }
    // `script` run by sh with `args` as "$@", standard input, output and errors in files.
    CliRun shell(const std::string& script, const std::vector<std::string>& args, const std::string& input = {},
              const std::vector<std::string>& env = {}) {
        const auto n = std::to_string(++runs_);
        const fs::path dir = session->root() / "cli";
        fs::create_directories(dir);
        const auto in = dir / ("in-" + n), out = dir / ("out-" + n), err = dir / ("err-" + n);
        std::ofstream(in, std::ios::binary) << input;
        std::vector<std::string> argv = {"sh", "-c",
                                         "exec <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() +
                                             "'\n" + script,
                                         "sh"};
        argv.insert(argv.end(), args.begin(), args.end());
        Process* process = session->start("cli-" + n, argv, env);
        CliRun run;
        if (process) run.status = process->wait(kDeadline).value_or(-1);
        run.out = fileText(out);
        run.err = fileText(err);
        return run;
    }
    // A short helper program's output.
    std::string output(std::vector<std::string> argv) { return shell(R"("$@")", argv).out; }

private:
    int runs_ = 0;
};

class CommandLine : public CliSession, public testing::WithParamInterface<XSession::Kind> {
protected:
    XSession::Kind sessionKind() const override { return GetParam(); }
    bool wayland() const { return GetParam() == XSession::Kind::sway; }

    // history.json with three texts (the second pinned) and a picture; the program started on it.
    Process* startOnHistory() {
        json::array entries;
        auto add = [&](int n, const char* kind, const char* text, bool pinned, json::object extra = {}) {
            json::object entry{{"id", entryId(n)}, {"kind", kind}, {"text", text}, {"filePaths", json::array{}},
                               {"date", historyDate(std::chrono::system_clock::now() - std::chrono::minutes(n))},
                               {"pinned", pinned}};
            for (auto& field : extra) entry[field.key()] = field.value();
            entries.push_back(std::move(entry));
        };
        fs::create_directories(dataDir() / "images");
        EXPECT_TRUE(writePng(Picture{}, dataDir() / "images" / "picture.png"));
        add(1, "text", "첫째 줄\n둘째 줄", false, {{"sourceApp", "Mousepad"}});
        add(2, "text", "고정된 글", true);
        add(3, "image", "이미지 4×3", false, {{"imageFile", "picture.png"}});
        add(4, "text", "tab\there", false);
        std::ofstream(historyFile(), std::ios::binary) << json::serialize(entries);

        Process* program = startQuillbin("quillbin", {"LANG=ko_KR.UTF-8"});
        // Answering on the bus is the readiness that counts here.
        EXPECT_TRUE(program && waitFor([&] { return quillbin({"list"}).status == 0; }, kDeadline))
            << (program ? program->log() : "");
        if (wayland()) {
            EXPECT_TRUE(waitFor([&] { return contains(program->log(), "platform: Wayland"); }, kDeadline));
        }
        return program;
    }

    json::array listed(const std::string& search = {}) {
        const auto run = search.empty() ? quillbin({"list", "--json"}) : quillbin({"list", "--json", "--search", search});
        EXPECT_EQ(run.status, 0) << run.err;
        json::error_code error;
        auto value = json::parse(run.out, error);
        EXPECT_FALSE(error) << run.out;
        return error || !value.is_array() ? json::array{} : value.as_array();
    }
    std::vector<std::string> listedIds() {
        std::vector<std::string> ids;
        for (const auto& entry : listed()) ids.emplace_back(entry.at("id").as_string());
        return ids;
    }
    std::string clipboard() {
        return wayland() ? output({"wl-paste", "--no-newline"}) : output({"xclip", "-o", "-selection", "clipboard"});
    }
    // foot in sway, keeping what is pasted into it in `pasted`, once it has the focus.
    Process* startTerminalKeeping(const fs::path& pasted) {
        Process* terminal =
            session->start("foot", {"foot", "--app-id=e2e-foot", "sh", "-c", kTerminalReader, "sh", pasted.string()});
        const bool focused = terminal && waitFor(
                                             [&] {
                                                 json::error_code error;
                                                 const auto tree =
                                                     json::parse(output({"swaymsg", "-r", "-t", "get_tree"}), error);
                                                 return !error && focusedIn(tree, "e2e-foot");
                                             },
                                             kDeadline);
        return focused ? terminal : nullptr;
    }
    bool panelShown() {
        if (wayland()) {
            json::error_code error;
            const auto tree = json::parse(output({"swaymsg", "-r", "-t", "get_tree"}), error);
            return !error && focusedIn(tree, "quillbin");
        }
        return !output({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"}).empty();
    }
};

TEST_P(CommandLine, EveryCommandReachesTheRunningProgram) {
    Process* program = startOnHistory();
    ASSERT_TRUE(program);
    const std::string first = entryId(1), pinned = entryId(2), picture = entryId(3), tabbed = entryId(4);

    // list: the panel's order (pinned first), its search, three forms.
    EXPECT_EQ(listedIds(), (std::vector<std::string>{pinned, first, picture, tabbed}));
    const auto all = listed();
    EXPECT_EQ(all[1].at("preview"), "첫째 줄 ⏎ 둘째 줄");
    EXPECT_EQ(all[1].at("application"), "Mousepad");
    EXPECT_EQ(all[0].at("pinned"), true);
    EXPECT_EQ(all[2].at("kind"), "image");
    EXPECT_TRUE(all[3].at("application").is_null());
    EXPECT_EQ(listed("  둘째 ").size(), 1u);
    const auto dmenu = quillbin({"list", "--dmenu"});
    EXPECT_EQ(dmenu.status, 0);
    EXPECT_TRUE(contains(dmenu.out, pinned + "\t📌 고정된 글\n" + first + "\t첫째 줄 ⏎ 둘째 줄\n")) << dmenu.out;
    EXPECT_TRUE(contains(dmenu.out, tabbed + "\ttab here\n")) << dmenu.out;
    // The same page straight from the bus, as a script without the command reads it.
    const auto onBus = shell(R"(busctl --user call io.github.quillbin.Quillbin /io/github/quillbin/Quillbin \
        io.github.quillbin.Quillbin.History ListEntries uus 0 1 "")", {});
    EXPECT_TRUE(onBus.out.starts_with("ua(sssbss) 4 1 \"" + pinned + "\" \"text\" ")) << onBus.out << onBus.err;
    const auto plain = quillbin({"list", "--limit", "1", "--offset", "1"});
    EXPECT_TRUE(plain.out.starts_with(first + "  ")) << plain.out;
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1);

    // get: a launcher's line given back on standard input; a picture as PNG.
    EXPECT_EQ(quillbin({"get", "-"}, first + "\t첫째 줄 ⏎ 둘째 줄\n").out, "첫째 줄\n둘째 줄");
    EXPECT_EQ(quillbin({"get", "--form", "png", picture}).out, fileText(dataDir() / "images" / "picture.png"));

    // copy: on the clipboard, read by the desktop's own clipboard tool.
    ASSERT_EQ(quillbin({"copy", tabbed}).status, 0);
    EXPECT_TRUE(waitFor([&] { return clipboard() == "tab\there"; }, kDeadline)) << clipboard();
    EXPECT_EQ(listedIds()[1], tabbed);

    // pin, unpin, delete, clear (the pinned entry stays).
    ASSERT_EQ(quillbin({"pin", first}).status, 0);
    ASSERT_EQ(quillbin({"unpin", pinned}).status, 0);
    EXPECT_EQ(listed()[0].at("id").as_string(), first);
    EXPECT_EQ(listed()[0].at("pinned"), true);
    ASSERT_EQ(quillbin({"delete", picture}).status, 0);
    EXPECT_EQ(listed().size(), 3u);
    ASSERT_EQ(quillbin({"clear"}).status, 0);
    EXPECT_EQ(listedIds(), std::vector<std::string>{first});
    // The history file follows.
    EXPECT_TRUE(waitFor([&] { return history() && history()->size() == 1; }, kDeadline));

    // add: text and a picture from standard input.
    const auto added = quillbin({"add"}, "표준 입력에서 추가");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, listedIds()[1] + "\n");
    EXPECT_EQ(quillbin({"get", added.out.substr(0, 36)}).out, "표준 입력에서 추가");
    EXPECT_TRUE(waitForTopText("표준 입력에서 추가")) << program->log();
    const auto png = session->root() / "added.png";
    ASSERT_TRUE(writePng(Picture{7, 5, Picture::make(7, 5)}, png));
    const auto image = quillbin({"add", "--type", "image/png"}, fileText(png));
    ASSERT_EQ(image.status, 0) << image.err;
    EXPECT_EQ(listed()[1].at("preview"), "이미지 7×5");

    // Refusals: a clear message and status 1, nothing changed.
    const auto before = listedIds();
    struct Refused {
        std::vector<std::string> args;
        std::string input;
        std::string message;
    } refusals[] = {
        {{"get", "00000000-0000-4000-8000-000000000099"}, "", "no entry has the id 00000000-0000-4000-8000-000000000099"},
        {{"get", "--form", "jpeg", first}, "", "\"jpeg\" is not a form"},
        {{"get", "--form", "html", first}, "", "the entry has no HTML"},
        {{"copy", "not-an-id"}, "", "\"not-an-id\" is not an entry id"},
        {{"paste", "-"}, "", "no entry was chosen"},
        {{"add", "--type", "application/x-bogus"}, "x", "cannot be added"},
        {{"add"}, " \n", "holds nothing to keep"},
    };
    for (const auto& r : refusals) {
        const auto run = quillbin(r.args, r.input);
        EXPECT_EQ(run.status, 1) << r.message;
        EXPECT_TRUE(contains(run.err, r.message)) << run.err;
    }
    EXPECT_EQ(listedIds(), before);

    // The panel: shown, then toggled away.
    ASSERT_EQ(quillbin({"show-panel"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return panelShown(); }, kDeadline)) << program->log();
    ASSERT_EQ(quillbin({"toggle-panel"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, kDeadline)) << program->log();
    ASSERT_EQ(quillbin({"--toggle-panel"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return panelShown(); }, kDeadline)) << program->log();
    EXPECT_TRUE(program->running());
}

TEST_P(CommandLine, ALauncherLinePastesItsEntryIntoTheFocusedWindow) {
    Process* program = startOnHistory();
    ASSERT_TRUE(program);
    const fs::path pasted = session->root() / "pasted.txt";
    Process* target = nullptr;
    if (wayland()) {
        target = startTerminalKeeping(pasted);
        ASSERT_TRUE(target);
    } else {
        target = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
        ASSERT_TRUE(target && waitFor([&] { return contains(target->log(), "focused"); }, kDeadline));
    }
    // The line a launcher gives back, as a key binding's pipeline would pass it.
    const auto run = shell(R"("$1" list --dmenu --search 고정 | head -n 1 | "$1" paste -)", {QUILLBIN_BINARY});
    ASSERT_EQ(run.status, 0) << run.err;
    if (wayland()) {
        EXPECT_TRUE(waitFor([&] { return fileText(pasted) == "고정된 글"; }, kDeadline)) << fileText(pasted);
    } else {
        EXPECT_TRUE(waitFor([&] { return contains(target->log(), "text 고정된 글\n"); }, kDeadline))
            << target->log() << program->log();
    }
}

// A launcher picks the entry from `list --dmenu` and `paste -` pastes it into
// the window that had the focus: rofi under X11 (given the filter text;
// Return pressed once its window is up), fuzzel in sway (typed into by wtype
// once it has the keyboard, which its protocol log tells).
TEST_P(CommandLine, ARealLauncherPicksTheEntryThatIsPasted) {
    Process* program = startOnHistory();
    ASSERT_TRUE(program);
    const fs::path pasted = session->root() / "pasted.txt";
    const fs::path launcherLog = session->root() / "launcher.log";
    Process* target = nullptr;
    if (wayland()) {
        target = startTerminalKeeping(pasted);
        ASSERT_TRUE(target);
        Process* pick = session->start(
            "pick", {"sh", "-c",
                     R"("$1" list --dmenu | WAYLAND_DEBUG=1 fuzzel --dmenu 2>"$2" | "$1" paste -)", "sh",
                     QUILLBIN_BINARY, launcherLog.string()});
        ASSERT_TRUE(pick);
        // Typed only once fuzzel has the keyboard: before that, the keys go to
        // the terminal that still has it (a surface's output enter is no sign).
        ASSERT_TRUE(waitFor([&] { return keyboardEntered(fileText(launcherLog)); }, kDeadline))
            << fileText(launcherLog).substr(0, 4000);
        ASSERT_EQ(shell(R"(wtype tab && wtype -k Return)", {}).status, 0);
        EXPECT_EQ(pick->wait(kDeadline), 0) << pick->log();
        EXPECT_TRUE(waitFor([&] { return fileText(pasted) == "tab\there"; }, kDeadline)) << fileText(pasted);
    } else {
        target = session->start("text-field", {QUILLBIN_TEXT_FIELD_CLIENT});
        ASSERT_TRUE(target && waitFor([&] { return contains(target->log(), "focused"); }, kDeadline));
        // rofi opens filtered to one line (its -auto-select gives up at once
        // when -filter leaves one line: version 1.7.3); Return chooses it.
        Process* pick = session->start(
            "pick", {"sh", "-c",
                     R"("$1" list --dmenu | rofi -dmenu -i -display-columns 2 -filter 고정 2>"$2" | "$1" paste -)",
                     "sh", QUILLBIN_BINARY, launcherLog.string()});
        ASSERT_TRUE(pick);
        ASSERT_TRUE(waitFor([&] { return !output({"xdotool", "search", "--onlyvisible", "--class", "rofi"}).empty(); },
                            kDeadline))
            << fileText(launcherLog);
        ASSERT_EQ(shell(R"(xdotool key Return)", {}).status, 0);
        EXPECT_EQ(pick->wait(kDeadline), 0) << pick->log() << fileText(launcherLog);
        EXPECT_TRUE(waitFor([&] { return contains(target->log(), "text 고정된 글\n"); }, kDeadline))
            << target->log() << program->log();
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, CommandLine, testing::Values(XSession::Kind::x11, XSession::Kind::sway),
                         [](const testing::TestParamInfo<XSession::Kind>& run) {
                             return run.param == XSession::Kind::x11 ? "X11" : "Sway";
                         });

class CommandLineAlone : public CliSession {};

// Calls no command line makes, through busctl and a caller that hands over its
// standard input as it is: wrong argument types, a
// descriptor that never ends, one that ends nowhere, one that is no data at
// all. Each gets a clear error, the program keeps answering meanwhile, and
// the history is as it was.
TEST_F(CommandLineAlone, HostileBusCallsGetClearErrorsAndTheProgramKeepsAnswering) {
    Process* program = startQuillbin("quillbin", {"LANG=ko_KR.UTF-8"});
    ASSERT_TRUE(program && waitFor([&] { return quillbin({"list"}).status == 0; }, kDeadline));
    // Every change is announced.
    Process* monitor = session->start(
        "monitor", {"dbus-monitor", "--session", "type='signal',interface='io.github.quillbin.Quillbin.History'"});
    ASSERT_TRUE(monitor);
    // Added again until the monitor, which says nothing when it is ready, has seen one.
    int added = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            EXPECT_EQ(quillbin({"add"}, "kept " + std::to_string(++added)).status, 0);
            return waitFor([&] { return contains(monitor->log(), "member=Changed"); }, 1s);
        },
        kDeadline))
        << monitor->log();
    const auto before = quillbin({"list", "--json"}).out;
    const std::string call = R"(busctl --user call io.github.quillbin.Quillbin /io/github/quillbin/Quillbin \
        io.github.quillbin.Quillbin.History )";

    // The writer keeps its end open: the program waits on the main loop, not in it.
    // (A fifo opened for reading and writing never ends while it is open.)
    const auto fifo = session->root() / "never-ends";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Process* stalled = session->start(
        "stalled", {"sh", "-c", R"(exec "$0" text/plain <>"$1")", QUILLBIN_BUS_ADD_CALLER, fifo.string()});
    ASSERT_TRUE(stalled);
    const auto listedMeanwhile = quillbin({"list", "--json"});
    EXPECT_EQ(listedMeanwhile.status, 0);
    EXPECT_EQ(listedMeanwhile.out, before);

    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {call + "ListEntries s x", "ListEntries takes (uus), not (s)"},
        {call + "GetEntry ss 00000000-0000-4000-8000-000000000001 text", "no entry has the id"},
        {call + "ListEntries uus 0 4294967295 " + std::string(5000, 'a'), "longer than 4096 bytes"},
        {"'" + std::string(QUILLBIN_BUS_ADD_CALLER) + "' text/plain </dev/zero", "larger than 64 MiB"},
        {"'" + std::string(QUILLBIN_BUS_ADD_CALLER) + "' text/plain </", "gives no data to read"},
        {call + "Frobnicate", "no such method"},
    };
    for (const auto& c : cases) {
        const auto run = shell(c.script, {});
        EXPECT_NE(run.status, 0) << c.script;
        EXPECT_TRUE(contains(run.err, c.message)) << c.script << ": " << run.err;
    }
    // The list's memory file, read through by one caller, is whole for the
    // next (each gets a position of its own) and is read-only for both.
    const auto twoReaders = shell(R"script(/usr/bin/python3 - <<'PY'
import os
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
def records():
    reply, fds = bus.call_with_unix_fd_list_sync(
        "io.github.quillbin.Quillbin", "/io/github/quillbin/Quillbin", "io.github.quillbin.Quillbin.History",
        "ListEntryRecords", GLib.Variant("(uus)", (0, 100, "")), None, Gio.DBusCallFlags.NONE, 5000, None)
    fd = fds.get(reply.unpack()[1])
    data = b""
    while chunk := os.read(fd, 65536):
        data += chunk
    try:
        os.write(fd, b"x")
        print("writable")
    except OSError:
        pass
    return data
first, second = records(), records()
print(len(first), first == second)
PY
)script", {});
    EXPECT_EQ(twoReaders.status, 0) << twoReaders.err;
    EXPECT_TRUE(contains(twoReaders.out, " True")) << twoReaders.out;
    EXPECT_FALSE(contains(twoReaders.out, "writable")) << twoReaders.out;
    EXPECT_FALSE(twoReaders.out.starts_with("0 ")) << twoReaders.out;
    EXPECT_EQ(stalled->wait(kDeadline).value_or(-1) != 0, true);
    EXPECT_TRUE(contains(stalled->log(), "nothing came for 10 s")) << stalled->log();
    EXPECT_EQ(quillbin({"list", "--json"}).out, before);
    EXPECT_TRUE(program->running());
}

TEST_F(CommandLineAlone, WithoutAProgramOrADisplayItSaysWhatAndStartsNothing) {
    // No display and no bus at all: nothing aborts.
    const std::vector<std::string> bare = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string message;
    } cases[] = {
        {{"--bogus"}, {}, 2, "quillbin: unknown option '--bogus'\nUsage: quillbin"},
        {{"-V"}, bare, 2, "quillbin: unknown option '-V'\nUsage: quillbin"},
        {{"--toggle-panle"}, bare, 2, "unknown option '--toggle-panle'"},
        {{"lsit"}, {}, 2, "unknown command 'lsit'"},
        {{"list"}, {}, 1, "Quillbin is not running in this session."},
        {{"toggle-panel"}, {}, 1, "Quillbin is not running in this session."},
        {{"--toggle-panel"}, bare, 1, "no running Quillbin"},
        {{"clear"}, bare, 1, "no running Quillbin"},
    };
    for (const auto& c : cases) {
        const auto run = quillbin(c.args, {}, c.env);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_TRUE(contains(run.err, c.message)) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args[0];
    }
    // Started with no display: a message, no abort.
    const auto start = quillbin({}, {}, bare);
    EXPECT_EQ(start.status, 1);
    EXPECT_TRUE(contains(start.err, "no display to open")) << start.err;

    const auto help = quillbin({"--help"}, {}, bare);
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"list", "--dmenu", "get", "copy", "paste", "--plain", "add", "--type", "pin", "unpin",
                                "delete", "clear", "toggle-panel", "show-panel", "--version"}) {
        EXPECT_TRUE(contains(help.out, command)) << command;
    }
    EXPECT_EQ(quillbin({"--version"}, {}, bare).out, std::string("quillbin ") + QUILLBIN_VERSION + "\n");
    EXPECT_FALSE(fs::exists(dataDir())) << "the program was started";
}

TEST_F(CommandLineAlone, ASecondStartOpensThePanelOfTheRunningOne) {
    Process* first = startQuillbin("quillbin", {"LANG=ko_KR.UTF-8"});
    ASSERT_TRUE(first && waitFor([&] { return quillbin({"list"}).status == 0; }, kDeadline));
    // As the application menu starts it: no arguments.
    Process* second = startQuillbin("quillbin-second");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(kDeadline), 0) << second->log();
    EXPECT_TRUE(waitFor([&] { return !output({"xdotool", "search", "--onlyvisible", "--name", "^Quillbin$"}).empty(); },
                        kDeadline))
        << first->log();
    EXPECT_TRUE(first->running());
}

}  // namespace
}  // namespace quillbin::e2e

// The nested GNOME Shell of XSession: gnome-shell --nested --wayland in a
// window on Xvfb, with a private session bus and a private stand-in for the
// system bus, Quillbin's extension (and a test helper extension that opens the
// shell's Eval) in the user's extensions folder before the shell starts.
//
// What the shell does here that tests must live with: a start now and then
// never gets ready (an ibus-daemon child of the shell deadlocks), so a start
// that is not ready in time is killed and made again; the shell opens its
// overview at start (Escape leaves it); it crashes on SIGTERM at the end, which
// is the shell's and not a failure.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <fstream>

#include "notification_server.h"
#include "process_tree.h"
#include "x_session.h"

namespace quillbin::e2e {
namespace fs = std::filesystem;

namespace {

constexpr const char* kHelperUuid = "quillbin-e2e-helper@quillbin.github.io";
// Starts take 6–18 s on two cores; under sanitizers and parallel tests more.
constexpr auto kShellReadyDeadline = 75s;
constexpr int kShellStarts = 3;

// The helper extension: the shell's Eval answers only in its unsafe mode.
constexpr const char* kHelperMetadata = R"({"uuid": "quillbin-e2e-helper@quillbin.github.io",
 "name": "Quillbin test helper", "description": "Opens the shell's Eval for Quillbin's end-to-end tests.",
 "shell-version": ["42", "43", "44"]}
)";
constexpr const char* kHelperExtension = R"(/* exported init */
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
)";

}  // namespace

bool XSession::installGnomeExtensions(GnomeExtension extension) {
    const fs::path extensions = dataHome() / "gnome-shell" / "extensions";
    std::error_code ec;
    fs::create_directories(extensions / kHelperUuid, ec);
    std::ofstream(extensions / kHelperUuid / "metadata.json") << kHelperMetadata;
    std::ofstream(extensions / kHelperUuid / "extension.js") << kHelperExtension;
    std::string enabled = std::string("'") + kHelperUuid + "'";
    if (extension != GnomeExtension::absent) {
        const fs::path built = QUILLBIN_GNOME_EXTENSION_DIR;
        fs::copy(built, extensions / built.filename(), fs::copy_options::recursive, ec);
        if (ec) return fail("cannot copy the extension from " + built.string() + ": " + ec.message());
        if (extension == GnomeExtension::enabled) enabled += ", '" + built.filename().string() + "'";
    }
    // The shell reads its settings through dconf on the session bus.
    const auto written = runClient(*this, {"dconf", "write", "/org/gnome/shell/enabled-extensions", "[" + enabled + "]"});
    const auto read = runClient(*this, {"dconf", "read", "/org/gnome/shell/enabled-extensions"});
    if (!written || !read || read->find(kHelperUuid) == std::string::npos) {
        return fail("dconf did not take the enabled extensions: " + read.value_or("no answer"));
    }
    return true;
}

bool XSession::pressOnHost(const std::vector<std::string>& xdotoolArgs) {
    static int presses = 0;
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), xdotoolArgs.begin(), xdotoolArgs.end());
    Process* xdotool = start("xdotool-" + std::to_string(++presses), argv, {"DISPLAY=" + display_, "XAUTHORITY"});
    const auto status = xdotool ? xdotool->wait(20s) : std::nullopt;
    return status && *status == 0;
}

std::optional<std::string> XSession::shellEval(const std::string& script) {
    const auto reply = runClient(*this, {"dbus-send", "--session", "--print-reply=literal", "--reply-timeout=10000",
                                         "--dest=org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Eval",
                                         "string:" + script});
    // "   boolean true\n   <JSON>\n"
    if (!reply) return std::nullopt;
    const auto ok = reply->find("boolean true\n");
    if (ok == std::string::npos) return std::nullopt;
    std::string json = reply->substr(ok + 13);
    json.erase(0, json.find_first_not_of(' '));
    while (!json.empty() && json.back() == '\n') json.pop_back();
    return json;
}

bool XSession::gnomeShellReady(std::chrono::milliseconds timeout) {
    // Ready: started up, with XWayland running (clients and Quillbin's X11
    // side need it).
    return waitFor(
        [&] {
            if (!compositor_->running()) return true;
            const auto answer = shellEval(
                "JSON.stringify(Main.layoutManager._startingUp ? null : "
                "[imports.gi.GLib.getenv('DISPLAY') ?? '', imports.gi.GLib.getenv('XAUTHORITY') ?? ''])");
            if (!answer || answer->find('[') == std::string::npos) return false;
            boost::json::error_code error;
            const auto value = boost::json::parse(boost::json::parse(*answer, error).as_string(), error);
            if (error || !value.is_array() || value.as_array().size() != 2) return false;
            xwaylandDisplay_ = value.as_array()[0].as_string().c_str();
            xauthority_ = value.as_array()[1].as_string().c_str();
            return !xwaylandDisplay_.empty();
        },
        timeout) &&
           compositor_->running();
}

bool XSession::startGnomeShell(GnomeExtension extension) {
    // Mutter makes the X11 socket folder itself when it is missing, but not
    // writable by everyone, and then no other X server could use it.
    ::mkdir("/tmp/.X11-unix", 01777);
    ::chmod("/tmp/.X11-unix", 01777);
    if (!startXvfb() || !startBus() || !launchBus("system-dbus", systemBusAddress_, systemBusPid_)) return false;
    if (!installGnomeExtensions(extension)) return false;

    // No input method: the shell starts ibus-daemon wherever PATH finds one, and
    // a child of that daemon is what hangs a start now and then.
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    std::error_code ec;
    fs::create_symlink("/bin/true", bin / "ibus-daemon", ec);
    const char* path = std::getenv("PATH");
    const std::string noInputMethod = bin.string() + ":" + (path ? path : "/usr/bin:/bin");

    const fs::path runtime = root_ / "runtime";
    for (int start = 1; start <= kShellStarts; ++start) {
        compositor_ = Process::spawn(
            {{"gnome-shell", "--nested", "--wayland", "--wayland-display=wayland-gnome"},
             environment({"XDG_SESSION_TYPE=wayland", "MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x800", "PATH=" + noInputMethod,
                          "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}),
             logDir() / ("gnome-shell-" + std::to_string(start) + ".log"),
             {}});
        if (!compositor_) return fail("gnome-shell did not start");
        if (gnomeShellReady(kShellReadyDeadline)) break;
        const std::string log = compositor_->log();
        compositor_->stop(1s);
        stopStragglers();
        if (start == kShellStarts) return fail("gnome-shell was not ready after " + std::to_string(start) + " starts:\n" + log);
    }
    waylandDisplay_ = (runtime / "wayland-gnome").string();

    // The shell opens its overview at start: Escape leaves it, as a user would.
    if (!waitFor(
            [&] {
                pressOnHost({"mousemove", "640", "400", "key", "Escape"});
                return waitFor(
                    [&] {
                        const auto shown = shellEval("Main.overview.visible || Main.overview.animationInProgress");
                        return shown && *shown == "false";
                    },
                    3s);
            },
            30s)) {
        return fail("the shell's overview did not close");
    }
    return true;
}

void XSession::stopStragglers() {
    const std::string marker = "XDG_RUNTIME_DIR=" + (root_ / "runtime").string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (pid == ::getpid() || pid == busPid_ || pid == systemBusPid_ || (xvfb_ && pid == xvfb_->pid())) continue;
        const std::string environ = procFileText((entry.path() / "environ").string());
        bool ours = false;
        for (std::size_t at = 0; at < environ.size();) {
            const std::size_t end = environ.find('\0', at);
            const std::string variable = environ.substr(at, end == std::string::npos ? end : end - at);
            if (variable == marker) ours = true;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (ours) stopDaemon(pid, 2s);
    }
}

}  // namespace quillbin::e2e

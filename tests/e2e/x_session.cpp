/*
 * Brings up a throwaway desktop session in a temporary folder, runs programs in it and tears it
 * down, with a test fixture around it. The constructor runs a chain of start steps that stops at
 * the first failure. Steps store the display or bus address they learn, and environment() passes
 * these on to whatever is started later, so the order of the steps matters. The destructor stops
 * the parts and only then deletes the folder they write to. The fixture copies a failed test's
 * files out before that happens, and a deadline does the same for a hung test.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "process_tree.h"

extern char** environ;

namespace quillbin::e2e {
namespace fs = std::filesystem;

namespace {

// Reads lines from `fd` until `count` have arrived, EOF, or the deadline.
std::vector<std::string> readLines(int fd, std::size_t count, std::chrono::milliseconds timeout) {
    // Holds text whose newline has not arrived yet; an unfinished last line is not returned.
    std::string buffer;
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + timeout;
    while (lines.size() < count) {
        // The remaining time is worked out afresh each round, so output trickling in cannot
        // stretch the total wait beyond `timeout`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(left.count())) <= 0) break;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of file comes only when every write end is closed, so callers close their own copy
        // of it before reading.
        if (n <= 0) break;
        buffer.append(chunk, std::size_t(n));
        // One chunk may hold several lines, so the result can have more than `count` entries;
        // fewer mean that the deadline, end of file or an error came first.
        for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
            lines.push_back(buffer.substr(0, end));
            buffer.erase(0, end + 1);
        }
    }
    return lines;
}

// Sessions alive in this test process: the last one to go ends what is left.
int liveSessions = 0;

// Detaches what is mounted inside `folder` (the document portal mounts its FUSE
// file system in the runtime folder), deepest first, so that it can be removed.
void unmountInside(const fs::path& folder) {
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::vector<std::string> inside;
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // The mount point is the fifth field of a mountinfo line.
        fields >> id >> parent >> device >> root >> point;
        // Spaces and the like are written as octal escapes.
        std::string decoded;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                // For example "\040" is octal 40, which is 32, a space. Skipping 3 here plus the
                // loop's own step passes all four characters.
                decoded += char(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        // The added slash keeps out a sibling whose name merely begins the same, and the folder
        // itself.
        if (decoded.starts_with(folder.string() + "/")) inside.push_back(decoded);
    }
    // In descending order a path comes before its own prefix, so "/a/b/c" is detached before
    // "/a/b".
    std::sort(inside.rbegin(), inside.rend());
    // A lazy detach works even while some process still has files open there.
    for (const auto& point : inside) ::umount2(point.c_str(), MNT_DETACH);
}

// Tells whether a window manager has announced itself on the root window. It opens a connection of
// its own per call, so it can be polled while the manager is still starting.
bool windowManagerRunning(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(c)) {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        // The 1 means "only if it exists": asking does not create the atom, and none means that
        // nobody has used the name on this server yet.
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
        }
        std::free(atom);
    }
    // Needed after a failed connect as well, since xcb still allocated the object.
    xcb_disconnect(c);
    return found;
}

}  // namespace

XSession::XSession(Kind kind, std::vector<std::string> windowManager, GnomeExtension gnomeExtension) : kind_(kind) {
    // Counted before anything can fail. Failures are recorded instead of thrown, so the destructor
    // still runs for a half-started session and takes the count back.
    ++liveSessions;
    // What forks away from the programs started here stays below this process.
    static const bool subreaper = becomeSubreaper();
    if (!subreaper) std::cerr << "e2e: could not become the subreaper of the session's programs\n";
    std::string pattern = (fs::temp_directory_path() / "quillbin-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. On failure
    // root_ stays empty, and the destructor then skips the removal.
    if (!mkdtemp(pattern.data())) {
        fail("no temporary folder");
        return;
    }
    root_ = pattern;
    // These must exist before the first program starts, because its log file is opened in logDir()
    // and its environment points into the other folders.
    for (const auto& dir : {home(), configHome(), dataHome(), logDir(), root_ / "runtime", root_ / "cache"}) {
        fs::create_directories(dir);
    }
    ::chmod((root_ / "runtime").c_str(), 0700);
    // Each && chain stops at the first part that fails, leaving its reason in failure_. Under X11
    // the server comes first, since the bus and the window manager are given its display.
    switch (kind) {
        case Kind::x11: ok_ = startXvfb() && startBus() && startWindowManager(std::move(windowManager)); break;
        case Kind::sway: ok_ = startBus() && startSway(); break;
        case Kind::weston: ok_ = startXvfb() && startBus() && startWeston(); break;
        case Kind::kwin:
            // Set before the bus starts, because the services a bus launches inherit the bus's
            // environment.
            currentDesktop_ = "KDE";  // the desktop portal picks its backend by it
            ok_ = startBus() && startKwin();
            break;
        case Kind::gnome:
            currentDesktop_ = "GNOME";
            ok_ = startGnomeShell(gnomeExtension);
            break;
    }
}

XSession::~XSession() {
    // Reverse order of starting: programs, window manager, bus, X server.
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) (*it)->stop();
    programs_.clear();
    // Parts that never started are empty optionals and are skipped, so this works after a failure
    // at any step.
    if (windowManager_) windowManager_->stop();
    if (compositor_) compositor_->stop();
    if (kind_ == Kind::gnome) stopStragglers();
    stopDaemon(systemBusPid_);
    stopDaemon(busPid_);
    if (xvfb_) xvfb_->stop();
    // The sweep goes over the descendants of the whole test process, so it must wait until no
    // other session is alive.
    if (--liveSessions == 0) {
        for (const auto& left : endDescendants(3s)) {
            std::cerr << "e2e: ended " << left.pid << " (" << left.command << "), left running by the session\n";
        }
    }
    std::error_code ec;
    if (!root_.empty()) {
        // Has to come before the removal, which would otherwise walk into the mounted file system
        // and fail on its mount point.
        unmountInside(root_);
        fs::remove_all(root_, ec);
        if (ec) std::cerr << "e2e: could not remove " << root_ << ": " << ec.message() << "\n";
    }
}

// Returns false so that a start step can record its reason and give up in one statement.
bool XSession::fail(std::string why) {
    failure_ = std::move(why);
    return false;
}

// Builds the environment in layers: the caller's variables, minus those of its desktop, then the
// session's values, then `overrides`. A later layer replaces an earlier one because the map holds
// one value per name. Parts not started yet are left out, so the result depends on when it is
// called.
std::vector<std::string> XSession::environment(const std::vector<std::string>& overrides) const {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // Splits at the first '=', so a value may contain further ones: "A=b=c" is A with the
        // value "b=c".
        auto eq = text.find('=');
        if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    // Nothing of the caller's desktop session may leak in.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS",
                             "XAUTHORITY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_DATA_DIRS",
                             "XDG_CONFIG_DIRS", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        env.erase(name);
    }
    env["HOME"] = home();
    env["XDG_RUNTIME_DIR"] = root_ / "runtime";
    env["XDG_CONFIG_HOME"] = configHome();
    env["XDG_DATA_HOME"] = dataHome();
    env["XDG_CACHE_HOME"] = root_ / "cache";
    env["LANG"] = "C.UTF-8";
    env["QT_QPA_PLATFORM"] = "xcb";
    env["QUILLBIN_LOG_STDERR"] = "1";
    if (!display_.empty()) env["DISPLAY"] = display_;
    // Where XWayland is present its display replaces the host server's, so X programs land inside
    // the nested session, with the cookie file they need to connect.
    if (!xwaylandDisplay_.empty()) {
        env["DISPLAY"] = xwaylandDisplay_;
        env["XAUTHORITY"] = xauthority_;
    }
    if (!systemBusAddress_.empty()) env["DBUS_SYSTEM_BUS_ADDRESS"] = systemBusAddress_;
    if (!waylandDisplay_.empty()) {
        // An absolute WAYLAND_DISPLAY: the clients keep their own runtime folder.
        env["WAYLAND_DISPLAY"] = waylandDisplay_;
        if (!swaySocket_.empty()) env["SWAYSOCK"] = swaySocket_;
        env["XDG_SESSION_TYPE"] = "wayland";
        // Replaces the "xcb" set above once there is a compositor; a test can still force either
        // one through `overrides`.
        env["QT_QPA_PLATFORM"] = "wayland";
    }
    if (!busAddress_.empty()) env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    if (!currentDesktop_.empty()) env["XDG_CURRENT_DESKTOP"] = currentDesktop_;
    // Applied last so that a test has the final say. "NAME=" sets an empty value, while "NAME"
    // alone removes the variable.
    for (const auto& entry : overrides) {
        auto eq = entry.find('=');
        if (eq == std::string::npos) {
            env.erase(entry);
        } else {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env) result.push_back(name + "=" + value);
    return result;
}

bool XSession::startXvfb() {
    int pipe[2];
    // Close-on-exec keeps both ends out of other programs; the server gets the write end only
    // through the explicit mapping to fd 3.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return fail("no pipe");
    // -displayfd: the server picks a free display and writes its number to fd 3.
    xvfb_ = Process::spawn({{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                             "-noreset"},
                            environment(),
                            logDir() / "xvfb.log",
                            {{pipe[1], 3}}});
    ::close(pipe[1]);
    // Waiting for the number also waits for the server to be ready. If it dies early, the closed
    // pipe ends the wait before the 20 seconds are over.
    const auto lines = readLines(pipe[0], 1, 20s);
    ::close(pipe[0]);
    if (!xvfb_ || lines.empty() || lines[0].empty()) return fail("Xvfb did not report a display");
    // The server writes the bare number: "99" becomes ":99".
    display_ = ":" + lines[0];
    return true;
}

bool XSession::startBus() { return launchBus("dbus", busAddress_, busPid_); }

// `name` picks the log file, and the results go into the caller's variables, so more than one bus
// can be run side by side.
bool XSession::launchBus(const std::string& name, std::string& address, pid_t& pid) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return fail("no pipe");
    // With --fork the process started here exits once the daemon is in the background. The
    // daemon's pid therefore has to come from its output, where it follows the address.
    auto launcher = Process::spawn({{"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"},
                                    environment(),
                                    logDir() / (name + ".log"),
                                    {{pipe[1], 1}}});
    ::close(pipe[1]);
    const auto lines = readLines(pipe[0], 2, 20s);
    ::close(pipe[0]);
    if (!launcher || lines.size() < 2) return fail("dbus-daemon did not report its address and pid");
    launcher->wait(10s);
    address = lines[0];
    pid = std::atoi(lines[1].c_str());
    // atoi gives 0 for text that is not a number, which is refused here.
    return pid > 0 ? true : fail("dbus-daemon reported no pid");
}

bool XSession::startWindowManager(std::vector<std::string> command) {
    // Copied first, because `command` is moved away in the next statement while the name is still
    // needed for the log file and the messages.
    const std::string name = command.empty() ? "window manager" : command.front();
    windowManager_ = Process::spawn({std::move(command), environment(), logDir() / (name + ".log"), {}});
    if (!windowManager_) return fail(name + " did not start");
    // A spawned process is not yet a working window manager, so wait until it has announced itself
    // on the root window.
    if (!waitFor([&] { return windowManagerRunning(display_); }, 20s)) {
        return fail(name + " did not set _NET_SUPPORTING_WM_CHECK");
    }
    return true;
}

Process* XSession::start(const std::string& name, std::vector<std::string> argv,
                         const std::vector<std::string>& envOverrides) {
    auto process = Process::spawn({std::move(argv), environment(envOverrides), logDir() / (name + ".log"), {}});
    if (!process) return nullptr;
    // Each Process lives in its own allocation, so the pointer returned here stays valid when the
    // vector grows. The session owns it: callers must not delete it or use it after the session is
    // gone.
    programs_.push_back(std::make_unique<Process>(std::move(*process)));
    return programs_.back().get();
}

// Replaces what an earlier run left at `destination`. Errors are ignored, so one folder that
// cannot be copied does not stop the others.
void XSession::keepFiles(const fs::path& destination) const {
    std::error_code ec;
    fs::remove_all(destination, ec);
    fs::create_directories(destination, ec);
    fs::copy(logDir(), destination / "logs", fs::copy_options::recursive, ec);
    fs::copy(dataHome(), destination / "data", fs::copy_options::recursive, ec);
    fs::copy(configHome(), destination / "config", fs::copy_options::recursive, ec);
}

void XSessionTest::SetUp() {
    // A hung test ends its session itself, keeping its files, and fails.
    deadline_ = std::make_unique<TestDeadline>(testDeadline(), [this] {
        std::cerr << "e2e: the test ran past its deadline; ending what it started\n";
        // Copy first, since the session folder is deleted below. The session may still be null if
        // the hang came while it was being built.
        keepFilesOfFailure();
        endDescendants(3s);
        std::error_code ec;
        if (session && !session->root().empty()) fs::remove_all(session->root(), ec);
        // Ends the process without running destructors, which is why the programs and the folder
        // are dealt with by hand above.
        std::_Exit(1);
    });
    // Built after the deadline is armed, so a hang during startup is caught too. The virtual calls
    // happen here, not in a constructor, so a derived fixture's choices take effect.
    session = std::make_unique<XSession>(sessionKind(), windowManager(), gnomeExtension());
    ASSERT_TRUE(session->ok()) << session->failure();
}

void XSessionTest::TearDown() {
    // Must come before the reset, whose destructor deletes the files. The deadline goes last so
    // that it also covers a hanging teardown.
    if (HasFailure()) keepFilesOfFailure();
    session.reset();
    deadline_.reset();
}

void XSessionTest::keepFilesOfFailure() const {
    if (!session) return;
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // For test Bar of suite Foo the folder is "Foo.Bar", so a rerun replaces the files of the same
    // test only.
    const fs::path where =
        fs::path(QUILLBIN_E2E_LOG_DIR) / (std::string(info->test_suite_name()) + "." + info->name());
    session->keepFiles(where);
    std::cerr << "session files kept in " << where << "\n";
}

}  // namespace quillbin::e2e

// The Wayland compositors of XSession. A headless sway refuses to run as root,
// so a test run as root starts it as an unprivileged user made for the tests;
// the clients (root) reach its socket by absolute path.
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "notification_server.h"
#include "x_session.h"

namespace quillbin::e2e {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSwayUser = "quillbin-e2e";

// The test user's ids, made on first use; tests running side by side take turns.
std::optional<std::pair<uid_t, gid_t>> swayUser() {
    const int lock = ::open("/tmp/quillbin-e2e-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!::getpwnam(kSwayUser)) {
        auto adding = Process::spawn({{"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                                       "--shell", "/usr/sbin/nologin", kSwayUser},
                                      {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                                      "/dev/null",
                                      {}});
        if (adding) adding->wait(30s);
    }
    if (lock >= 0) ::close(lock);
    const passwd* user = ::getpwnam(kSwayUser);
    if (!user) return std::nullopt;
    return std::pair{user->pw_uid, user->pw_gid};
}

std::optional<std::string> socketIn(const fs::path& dir, std::string_view prefix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && !name.ends_with(".lock") && entry.is_socket(ec)) return entry.path().string();
    }
    return std::nullopt;
}

// A helper program in /usr/libexec or the architecture's own libexec folder.
std::optional<std::string> libexecProgram(const std::string& name) {
    std::vector<fs::path> candidates{fs::path("/usr/libexec") / name};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
        candidates.push_back(entry.path() / "libexec" / name);
    }
    for (const auto& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

}  // namespace

bool XSession::startSway() {
    const fs::path runtime = root_ / "sway-runtime";
    const fs::path config = root_ / "sway.config";
    fs::create_directories(runtime);
    // No XWayland: every client of these tests is a Wayland one.
    std::ofstream(config) << "xwayland disable\n"
                             "output HEADLESS-1 resolution 1280x800\n"
                             "default_border none\n";
    std::vector<std::string> argv{"sway", "--config", config.string()};
    if (::geteuid() == 0) {
        const auto user = swayUser();
        if (!user) return fail("could not make the user " + std::string(kSwayUser) + " for sway");
        // The user walks into the session folder and owns its runtime folder only.
        ::chmod(root_.c_str(), 0711);
        ::chmod(config.c_str(), 0644);
        if (::chown(runtime.c_str(), user->first, user->second) != 0) return fail("cannot hand over sway's runtime");
        argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user->first),
                                   "--regid=" + std::to_string(user->second), "--clear-groups", "--"});
    }
    ::chmod(runtime.c_str(), 0700);
    compositor_ = Process::spawn({argv,
                                  environment({"XDG_RUNTIME_DIR=" + runtime.string(), "WLR_BACKENDS=headless",
                                               "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "DISPLAY"}),
                                  logDir() / "sway.log",
                                  {}});
    if (!compositor_) return fail("sway did not start");
    std::optional<std::string> wayland, ipc;
    waitFor(
        [&] {
            wayland = socketIn(runtime, "wayland-");
            ipc = socketIn(runtime, "sway-ipc.");
            return (wayland && ipc) || !compositor_->running();
        },
        30s);
    if (!wayland || !ipc) return fail("sway did not open its sockets:\n" + compositor_->log());
    waylandDisplay_ = *wayland;
    swaySocket_ = *ipc;
    return true;
}

bool XSession::startWeston() {
    const fs::path runtime = root_ / "runtime";
    compositor_ = Process::spawn({{"weston", "--backend=headless-backend.so", "--socket=wayland-e2e", "--idle-time=0"},
                                  environment(),
                                  logDir() / "weston.log",
                                  {}});
    if (!compositor_) return fail("weston did not start");
    if (!waitFor([&] { return fs::exists(runtime / "wayland-e2e") || !compositor_->running(); }, 30s) ||
        !compositor_->running()) {
        return fail("weston did not open its socket:\n" + compositor_->log());
    }
    waylandDisplay_ = (runtime / "wayland-e2e").string();
    return true;
}

std::string XSession::waylandGlobals() {
    if (waylandDisplay_.empty()) return {};
    const auto listed = runClient(*this, {QUILLBIN_WAYLAND_GLOBALS});
    return listed.value_or("");
}

std::string preferredDataControl(const std::string& globals) {
    for (const char* name : {"ext_data_control_manager_v1", "zwlr_data_control_manager_v1"}) {
        if (globals.find(std::string("\n") + name + " ") != std::string::npos ||
            globals.starts_with(std::string(name) + " ")) {
            return name;
        }
    }
    return {};
}

bool XSession::busNameOwned(const std::string& name, std::chrono::milliseconds timeout) {
    return waitFor(
        [&] {
            const auto reply = runClient(*this, {"dbus-send", "--session", "--print-reply",
                                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus.NameHasOwner", "string:" + name});
            return reply && reply->find("boolean true") != std::string::npos;
        },
        timeout);
}

// KWin's virtual backend (what KDE's own tests run), its global shortcuts
// (kglobalaccel runs inside KWin), then the KDE backend of the desktop portal
// and the portal itself. Fake input is open to every client, for the key presses.
bool XSession::startKwin() {
    const fs::path runtime = root_ / "runtime";
    // Debian gives kwin_wayland a file capability (CAP_SYS_RESOURCE) that a
    // container's bounding set may lack, and then it cannot be executed at all;
    // a copy carries no capability and runs the same.
    const fs::path kwin = root_ / "kwin_wayland";
    std::error_code ec;
    fs::copy_file("/usr/bin/kwin_wayland", kwin, ec);
    if (ec) return fail("cannot copy /usr/bin/kwin_wayland: " + ec.message());
    compositor_ = Process::spawn({{kwin.string(), "--virtual", "--no-lockscreen", "--no-kactivities", "--socket",
                                   "wayland-kde", "--width", "1280", "--height", "800"},
                                  environment({"QT_QPA_PLATFORM=wayland-org.kde.kwin.qpa", "KWIN_COMPOSE=Q",
                                               "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"}),
                                  logDir() / "kwin.log",
                                  {}});
    if (!compositor_) return fail("kwin_wayland did not start");
    if (!waitFor([&] { return fs::exists(runtime / "wayland-kde") || !compositor_->running(); }, 60s) ||
        !compositor_->running()) {
        return fail("kwin_wayland did not open its socket:\n" + compositor_->log());
    }
    waylandDisplay_ = (runtime / "wayland-kde").string();
    // The portal's backend asks kglobalaccel at once; before KWin owns the name
    // the bus would start a stand-alone one instead.
    if (!busNameOwned("org.kde.kglobalaccel", 60s)) return fail("KWin did not take org.kde.kglobalaccel");
    // A Wayland client of KWin (Qt 5's Wayland plugin): its RemoteDesktop
    // sessions need KWin's outputs.
    const auto backend = libexecProgram("xdg-desktop-portal-kde");
    if (!backend) return fail("xdg-desktop-portal-kde is not installed");
    if (!start("xdg-desktop-portal-kde", {*backend}, {"QT_QPA_PLATFORM=wayland"}) ||
        !busNameOwned("org.freedesktop.impl.portal.desktop.kde", 60s)) {
        return fail("xdg-desktop-portal-kde did not come up");
    }
    const auto portal = libexecProgram("xdg-desktop-portal");
    if (!portal) return fail("xdg-desktop-portal is not installed");
    if (!start("xdg-desktop-portal", {*portal}) ||
        !busNameOwned("org.freedesktop.portal.Desktop", 60s)) {
        return fail("xdg-desktop-portal did not come up");
    }
    return true;
}

}  // namespace quillbin::e2e

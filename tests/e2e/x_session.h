#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_paths.h"
#include "process.h"
#include "test_deadline.h"

namespace quillbin::e2e {

// A private desktop session for one test: Xvfb on its own display, a session
// bus and a window manager (openbox unless told otherwise); for Wayland, a
// headless sway instead of Xvfb and the window manager, or a headless weston (a
// compositor without the clipboard and keyboard protocols this program needs,
// as GNOME) beside Xvfb, which stands in for XWayland, or a headless KWin with
// the desktop portal and its KDE backend (KDE Plasma), or a nested GNOME Shell
// under Xvfb (gnome_shell_session.cpp); with HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME and XDG_DATA_HOME in a
// temporary folder. Everything started through it is stopped in reverse order;
// then whatever those left running (daemons that forked away, services the bus
// started) is ended too, and the temporary folder removed.
class XSession {
public:
    enum class Kind { x11, sway, weston, kwin, gnome };
    // Quillbin's GNOME Shell extension in a GNOME session: enabled before the
    // shell starts, only installed (in the user's extensions folder), or absent.
    enum class GnomeExtension { enabled, installed, absent };
    // Check ok() afterwards: false when a part of the session did not come up.
    // `windowManager` is the command that starts the X window manager.
    explicit XSession(Kind kind = Kind::x11, std::vector<std::string> windowManager = {"openbox", "--sm-disable"},
                      GnomeExtension gnomeExtension = GnomeExtension::enabled);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return ok_; }
    const std::string& failure() const { return failure_; }

    const std::filesystem::path& root() const { return root_; }
    // The X server the session's input goes through (Xvfb; under GNOME, the
    // one the nested shell's window is on, not XWayland).
    const std::string& display() const { return display_; }
    // The sway session's Wayland socket and IPC socket (absolute paths).
    const std::string& waylandDisplay() const { return waylandDisplay_; }
    const std::string& swaySocket() const { return swaySocket_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path dataHome() const { return root_ / "data"; }
    std::filesystem::path logDir() const { return root_ / "logs"; }
    // The globals the session's Wayland compositor offers, "<interface> <version>"
    // a line (empty without a compositor or when it cannot be asked).
    std::string waylandGlobals();
    // A nested GNOME Shell: runs `script` in the shell (org.gnome.Shell.Eval,
    // open in the tests through a helper extension) and returns its JSON
    // result; nothing when the shell did not answer or the script threw.
    std::optional<std::string> shellEval(const std::string& script);
    // Runs xdotool with these arguments on the X server under the nested
    // shell (Xvfb), so keys and pointer moves reach the shell as from a
    // keyboard and mouse; true when it succeeded.
    bool pressOnHost(const std::vector<std::string>& xdotoolArgs);
    // The shell itself, for a test that needs its log.
    Process* compositorProcess() { return compositor_ ? &*compositor_ : nullptr; }
    // The X window manager, for a test that stops and resumes it.
    Process* windowManagerProcess() { return windowManager_ ? &*windowManager_ : nullptr; }

    // The session's environment, with `overrides` ("NAME=value", or "NAME" to drop it).
    std::vector<std::string> environment(const std::vector<std::string>& overrides = {}) const;

    // Starts a program in the session; its output goes to logs/<name>.log. The
    // session stops it at the end (before its own parts), unless the caller did.
    Process* start(const std::string& name, std::vector<std::string> argv,
                   const std::vector<std::string>& envOverrides = {});

    // Copies the session folder (logs and data) to `destination`, for a failed test.
    void keepFiles(const std::filesystem::path& destination) const;

private:
    bool startXvfb();
    bool startBus();
    bool startWindowManager(std::vector<std::string> command);
    bool startSway();
    bool startWeston();
    bool startKwin();
    bool startGnomeShell(GnomeExtension extension);
    bool installGnomeExtensions(GnomeExtension extension);
    bool gnomeShellReady(std::chrono::milliseconds timeout);
    // Launches a dbus-daemon of the session kind; its address and pid.
    bool launchBus(const std::string& name, std::string& address, pid_t& pid);
    // Every process still running with this session's runtime folder in its
    // environment (the services the buses and the shell started), except the
    // session's own buses and X server.
    void stopStragglers();
    // Waits until `name` has an owner on the session bus.
    bool busNameOwned(const std::string& name, std::chrono::milliseconds timeout);
    bool fail(std::string why);

    Kind kind_;
    bool ok_ = false;
    std::string failure_;
    std::filesystem::path root_;
    std::string display_;
    std::string busAddress_;
    std::string systemBusAddress_;  // a private stand-in for the system bus (GNOME)
    pid_t systemBusPid_ = -1;
    std::string xwaylandDisplay_;   // GNOME: XWayland's display and its cookie file
    std::string xauthority_;
    std::string currentDesktop_;  // XDG_CURRENT_DESKTOP of the session, if any
    std::string waylandDisplay_;
    std::string swaySocket_;
    std::optional<Process> compositor_;
    pid_t busPid_ = -1;
    std::optional<Process> xvfb_;
    std::optional<Process> windowManager_;
    std::vector<std::unique_ptr<Process>> programs_;
};

// The data-control protocol a client should choose among `globals` (as
// waylandGlobals() lists them): the standard one where offered, else wlroots'.
std::string preferredDataControl(const std::string& globals);

// Base of the end-to-end tests: a fresh session per test; the files of a failed
// test are kept under the build folder (e2e-logs/<suite>.<test>).
class XSessionTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The kind of session each test of the fixture gets.
    virtual XSession::Kind sessionKind() const { return XSession::Kind::x11; }
    // The window manager an X session runs; openbox unless a test says otherwise.
    virtual std::vector<std::string> windowManager() const { return {"openbox", "--sm-disable"}; }
    // Quillbin's extension in a GNOME session.
    virtual XSession::GnomeExtension gnomeExtension() const { return XSession::GnomeExtension::enabled; }
    // When a hung test ends itself (a test with a longer runner timeout says so).
    virtual std::chrono::seconds testDeadline() const { return e2eTestDeadline(); }

    std::unique_ptr<XSession> session;

private:
    void keepFilesOfFailure() const;
    std::unique_ptr<TestDeadline> deadline_;
};

}  // namespace quillbin::e2e

// Composition root: builds the Qt application, the Linux services and the core
// objects, then hands over to the AppDelegate and runs the event loop. The
// program lives in the tray: there is no main window.
#include <QApplication>
#include <QSystemTrayIcon>

#include <iostream>
#include <optional>

#include "desktop/qt_alerts.h"
#include "desktop/qt_app_lifecycle.h"
#include "desktop/qt_main_queue.h"
#include "desktop/panel_commands.h"
#include "desktop/qt_panel_host.h"
#include "desktop/quit_requests.h"
#include "desktop/test_hooks.h"
#include "desktop/tray/qt_status_bar.h"
#include "panel/user_locale.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/journal_logger.h"
#include "platform/linux/json_file_defaults.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_file_manager_bridge.h"
#include "platform/x11/x11_hotkey_service.h"
#include "platform/x11/x11_key_synth.h"
#include "platform/x11/x11_key_tap.h"
#include "platform/x11/x11_pasteboard.h"
#include "platform/x11/x11_workspace.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xdg_paths.h"
#include "platform/linux/portal/portal_hotkey_service.h"
#include "platform/wayland/wayland_services.h"
#include "shell/app_delegate.h"
#include "shell/command_line.h"
#include "shell/core_instances.h"
#include "shell/status_icon.h"
#include "shell/status_menu.h"
#include "store/clipboard_store.h"
#include "store/instance_lock.h"

int main(int argc, char** argv) {
    using namespace quillbin;

    if (auto status = answerInformationOptions({argv, static_cast<std::size_t>(argc)}, std::cout)) return *status;

    // `quillbin --toggle-panel` / `--show-panel` only reach the running instance.
    if (const auto command = desktop::panel_commands::fromArguments(argc, argv)) {
        if (const auto error = desktop::panel_commands::send(*command)) {
            std::cerr << *error << '\n';
            return 1;
        }
        return 0;
    }

    // A quit asked for while the program starts is done once it runs, cleanly.
    desktop::QuitRequests::catchSignals();

    // The clipboard is polled 2.5 times a second for the life of the session: Qt's
    // own event dispatcher wakes for a timer at about half the CPU cost of the
    // GLib one, and nothing here needs a GLib main loop.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillbin");
    QApplication::setDesktopFileName("quillbin");
    QApplication::setQuitOnLastWindowClosed(false);

    const auto dataDir = linux_desktop::quillbinDataDir();
    const auto lock = InstanceLock::acquire(dataDir);
    if (const auto* refusal = std::get_if<InstanceLock::Refusal>(&lock)) {
        if (*refusal == InstanceLock::Refusal::heldByAnother) {
            std::cerr << "Quillbin is already running in this session.\n";
            return 1;
        }
        // The history cannot be kept, but the clipboard tools still work.
        std::cerr << "Quillbin: the data folder " << dataDir << " cannot be written; history will not be saved.\n";
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::cerr << "Quillbin: no system tray was found; the hotkey still opens the history.\n";
    }
    // The tray icon first, before the history loads and the services start; its
    // menu says "…" until then.
    desktop::QtStatusBar statusBar(desktop::dumpMenusRequested());
    desktop::reportReadiness(statusBar);
    statusBar.showEarly(statusImage(), statusAppearance(true), loadingMenu(), std::chrono::milliseconds(250));

    // The Linux services.
    desktop::QtMainQueue queue;
    linux_desktop::JournalLogger logger;
    // On Wayland the clipboard and the paste chord go through this program's own
    // compositor connection, whichever Qt platform plugin draws the windows.
    const auto waylandServices = wayland::WaylandServices::start(logger, linux_desktop::quillbinConfigDir());
    // A broken X connection under the clipboard or the key tap turns the warning on.
    x11::X11Accessibility x11Accessibility;
    const auto x11ConnectionLost = [&x11Accessibility] { x11Accessibility.connectionLost(); };
    std::optional<x11::X11Pasteboard> x11Pasteboard;
    if (!waylandServices) x11Pasteboard.emplace(ClipboardStore::ignoredTypes(), &logger, x11ConnectionLost);
    Pasteboard& pasteboard = waylandServices ? static_cast<Pasteboard&>(*waylandServices->pasteboard) : *x11Pasteboard;
    x11::X11Workspace workspace;
    linux_desktop::JsonFileDefaults defaults(linux_desktop::quillbinConfigDir() / "defaults.json");
    Accessibility& accessibility =
        waylandServices ? static_cast<Accessibility&>(*waylandServices->accessibility) : x11Accessibility;
    desktop::QtAlerts alerts;
    x11::X11HotKeyService x11HotKeys;
    // On Wayland the desktop binds the hotkey through its GlobalShortcuts portal;
    // the X11 grab (through XWayland) is what is left where it cannot.
    std::optional<linux_desktop::portal::PortalHotKeyService> portalHotKeys;
    if (waylandServices) portalHotKeys.emplace(x11HotKeys, logger);
    desktop::HotKeyServiceHooks hotKeyService(portalHotKeys ? static_cast<HotKeyService&>(*portalHotKeys)
                                                            : static_cast<HotKeyService&>(x11HotKeys));
    x11::X11KeySynth x11KeySynth([&x11Pasteboard](std::function<void()> then) {
        if (x11Pasteboard) {
            x11Pasteboard->offerAsPrimary(std::move(then));
        } else {
            then();
        }
    });
    KeySynth& keySynth = waylandServices ? waylandServices->pasteKeys() : x11KeySynth;
    x11::X11FileManagerBridge fileManagerBridge;
    x11::X11KeyTap pasteChordTap;
    pasteChordTap.onAnswered(desktop::grabAnswerReporter());
    pasteChordTap.reportConnectionLoss(logger, x11ConnectionLost);
    pasteChordTap.settleBeforeGivingBack([&x11Pasteboard](std::function<void()> then) {
        if (x11Pasteboard) {
            x11Pasteboard->whenLookedAt(std::move(then));
        } else {
            then();
        }
    });
    linux_desktop::DBusNotifications notifications;
    auto loginItem = linux_desktop::XdgAutostartLoginItem::forThisProgram();

    // The core's single instances; the store loads the history first.
    CoreInstances core({queue, pasteboard, workspace, defaults, accessibility, alerts, logger, keySynth,
                        hotKeyService, pasteChordTap, fileManagerBridge, notifications},
                       dataDir);

    // Every way out (the menu, SIGINT/SIGTERM, the session ending) saves first.
    AppDelegate* running = nullptr;
    desktop::QuitRequests quitRequests([&running] {
        if (running) running->applicationWillTerminate();
    });
    desktop::QtAppLifecycle lifecycle(quitRequests);
    AppDelegate delegate({queue, defaults, accessibility, alerts, workspace, statusBar, loginItem, lifecycle,
                          [&queue, &workspace](ClipboardStore& history) {
                              return std::make_unique<desktop::QtPanelHost>(history, queue, workspace, userLocaleId());
                          }});
    running = &delegate;
    delegate.applicationDidFinishLaunching();
    if (waylandServices) waylandServices->explainLimits(notifications, alerts);
    desktop::panel_commands::Receiver panelCommands(
        [&delegate] {
            if (auto* panel = delegate.panelController()) panel->isVisible() ? panel->hide() : panel->show();
        },
        [&delegate] {
            if (auto* panel = delegate.panelController(); panel && !panel->isVisible()) panel->show();
        });
    desktop::installHotKeyPressHooks(core.hotKeys);
    const auto historyReports = desktop::reportHistoryChanges(core.store);
    // The accessibility bus is reached once, early, not while a key press waits.
    if (!waylandServices) x11Accessibility.connectEarly();

    const int status = QApplication::exec();
    running = nullptr;
    return status;
}

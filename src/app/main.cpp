// Composition root: builds the Qt application, the Linux services and the core
// objects, then hands over to the AppDelegate and runs the event loop. The
// program lives in the tray: there is no main window.
#include <QApplication>
#include <QSystemTrayIcon>

#include <iostream>
#include <optional>

#include "app/session_platform.h"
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
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xdg_paths.h"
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

    // The Linux services, and the session's own (X11 or Wayland).
    desktop::QtMainQueue queue;
    linux_desktop::JournalLogger logger;
    const auto session = app::SessionPlatform::build(logger, linux_desktop::quillbinConfigDir());
    linux_desktop::JsonFileDefaults defaults(linux_desktop::quillbinConfigDir() / "defaults.json");
    desktop::QtAlerts alerts;
    desktop::HotKeyServiceHooks hotKeyService(session->hotKeys());
    linux_desktop::DBusNotifications notifications;
    auto loginItem = linux_desktop::XdgAutostartLoginItem::forThisProgram();

    // The core's single instances; the store loads the history first.
    CoreInstances core({queue, session->pasteboard(), session->workspace(), defaults, session->accessibility(), alerts,
                        logger, session->keySynth(), hotKeyService, session->pasteChordTap(),
                        session->fileManagerBridge(), notifications},
                       dataDir);

    // Every way out (the menu, SIGINT/SIGTERM, the session ending) saves first.
    AppDelegate* running = nullptr;
    desktop::QuitRequests quitRequests([&running] {
        if (running) running->applicationWillTerminate();
    });
    desktop::QtAppLifecycle lifecycle(quitRequests);
    Workspace& workspace = session->workspace();
    AppDelegate delegate({queue, defaults, session->accessibility(), alerts, workspace, statusBar, loginItem,
                          lifecycle, [&queue, &workspace](ClipboardStore& history) {
                              return std::make_unique<desktop::QtPanelHost>(history, queue, workspace, userLocaleId());
                          }});
    running = &delegate;
    delegate.applicationDidFinishLaunching();
    session->started(notifications, alerts);
    desktop::panel_commands::Receiver panelCommands(
        [&delegate] {
            if (auto* panel = delegate.panelController()) panel->isVisible() ? panel->hide() : panel->show();
        },
        [&delegate] {
            if (auto* panel = delegate.panelController(); panel && !panel->isVisible()) panel->show();
        });
    desktop::installHotKeyPressHooks(core.hotKeys);
    const auto historyReports = desktop::reportHistoryChanges(core.store);

    const int status = QApplication::exec();
    running = nullptr;
    return status;
}

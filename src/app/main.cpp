// Composition root: builds the Qt application, the Linux services and the core
// objects, then hands over to the AppDelegate and runs the event loop. The
// program lives in the tray: there is no main window.
#include <QApplication>
#include <QSystemTrayIcon>

#include <cstring>
#include <iostream>
#include <optional>

#include "app/session_platform.h"
#include "cli/run.h"
#include "desktop/bus_service.h"
#include "desktop/qt_alerts.h"
#include "desktop/qt_app_lifecycle.h"
#include "desktop/qt_main_queue.h"
#include "desktop/qt_panel_host.h"
#include "desktop/quit_requests.h"
#include "desktop/thread_background_work.h"
#include "desktop/test_hooks.h"
#include "desktop/tray/qt_status_bar.h"
#include "hotkeys/paster.h"
#include "panel/user_locale.h"
#include "platform/linux/clipboard/uri_list.h"
#include "platform/linux/dbus_notifications.h"
#include "platform/linux/journal_logger.h"
#include "platform/linux/json_file_defaults.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xdg_paths.h"
#include "shell/app_delegate.h"
#include "shell/core_instances.h"
#include "shell/history_commands.h"
#include "shell/status_icon.h"
#include "shell/status_menu.h"
#include "store/clipboard_store.h"
#include "store/instance_lock.h"

int main(int argc, char** argv) {
    using namespace quillbin;

    // Commands, --help and usage errors are answered without a display.
    if (auto status = cli::runCommandLine({argv, static_cast<std::size_t>(argc)}, false)) return *status;
    // Qt aborts without a display to connect to: say so instead.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) platform = argv[i + 1];
    }
    const bool needsDisplay = platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::cerr << "Quillbin: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set).\n";
        return 1;
    }

    // A quit asked for while the program starts is done once it runs, cleanly.
    desktop::QuitRequests::catchSignals();

    // The session, found before Qt starts: Qt's platform may depend on it.
    const auto detectedSession = app::SessionPlatform::detect();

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
            // Started again (from the application menu): the running one opens its panel.
            if (cli::showRunningPanel(std::chrono::seconds(5))) return 0;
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

    // The Linux services, and the session's own (X11, Wayland or GNOME Shell).
    desktop::QtMainQueue queue;
    desktop::ThreadBackgroundWork background;
    linux_desktop::JournalLogger logger;
    const auto session = app::SessionPlatform::build(logger, linux_desktop::quillbinConfigDir(), detectedSession);
    linux_desktop::JsonFileDefaults defaults(linux_desktop::quillbinConfigDir() / "defaults.json");
    desktop::QtAlerts alerts;
    desktop::HotKeyServiceHooks hotKeyService(session->hotKeys());
    linux_desktop::DBusNotifications notifications;
    auto loginItem = linux_desktop::XdgAutostartLoginItem::forThisProgram();

    // The core's single instances; the store loads the history first.
    CoreInstances core({queue, session->pasteboard(), session->workspace(), defaults, session->accessibility(), alerts,
                        logger, session->keySynth(), hotKeyService, session->pasteChordTap(),
                        session->fileManagerBridge(), notifications, &background},
                       dataDir);

    // Every way out (the menu, SIGINT/SIGTERM, the session ending) saves first.
    AppDelegate* running = nullptr;
    desktop::QuitRequests quitRequests([&running] {
        if (running) running->applicationWillTerminate();
    });
    desktop::QtAppLifecycle lifecycle(quitRequests);
    Workspace& workspace = session->workspace();
    AppDelegate delegate({queue, defaults, session->accessibility(), alerts, workspace, statusBar, loginItem,
                          lifecycle, [&queue, &workspace, &session](ClipboardStore& history) {
                              auto host = std::make_unique<desktop::QtPanelHost>(history, queue, workspace,
                                                                                 userLocaleId());
                              host->window().setShownHandler([&session] { session->panelShown(); });
                              return host;
                          }});
    running = &delegate;
    delegate.applicationDidFinishLaunching();
    session->started(notifications, alerts);
    HistoryCommands historyCommands({core.store,
                                     [](const ClipItem& item, bool plainText, Seconds delay) {
                                         Paster::paste(item, plainText, delay.count());
                                     },
                                     userLocaleId(), linux_desktop::clipboard::filePathsFromUriList,
                                     linux_desktop::clipboard::uriListFromFilePaths});
    desktop::BusService busService(
        {[&delegate] {
             if (auto* panel = delegate.panelController()) panel->isVisible() ? panel->hide() : panel->show();
         },
         [&delegate] {
             if (auto* panel = delegate.panelController(); panel && !panel->isVisible()) panel->show();
         }},
        historyCommands, core.store);
    desktop::installHotKeyPressHooks(core.hotKeys);
    const auto historyReports = desktop::reportHistoryChanges(core.store);

    const int status = QApplication::exec();
    running = nullptr;
    return status;
}

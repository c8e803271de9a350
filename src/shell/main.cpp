// Composition root: builds the Qt application, the Linux services and the
// core objects, then runs the event loop.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "desktop/panel/history_panel.h"
#include "desktop/panel/history_view.h"
#include "desktop/panel/qt_application.h"
#include "desktop/panel/qt_screens.h"
#include "desktop/qt_alerts.h"
#include "desktop/qt_main_queue.h"
#include "desktop/quit_requests.h"
#include "platform/x11/atspi_focus.h"
#include "platform/x11/dbus_notifications.h"
#include "platform/x11/journal_logger.h"
#include "platform/x11/json_file_defaults.h"
#include "platform/x11/qt_pasteboard.h"
#include "platform/x11/x11_accessibility.h"
#include "platform/x11/x11_file_manager_bridge.h"
#include "platform/x11/x11_hotkey_service.h"
#include "platform/x11/x11_key_synth.h"
#include "platform/x11/x11_key_tap.h"
#include "platform/x11/x11_workspace.h"
#include "platform/x11/xdg_paths.h"
#include "finder_paste/finder_image_paster.h"
#include "hotkeys/hot_key_manager.h"
#include "hotkeys/paster.h"
#include "panel/panel_controller.h"
#include "permissions/permission_monitor.h"
#include "panel/store_history_source.h"
#include "panel/user_locale.h"
#include "store/clipboard_store.h"
#include "store/instance_lock.h"

namespace {

bool testFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string_view(value) == "1";
}

// Test-only hooks for the end-to-end tests, off unless set to 1:
// QUILLBIN_TEST_LOG_HOTKEY reports the hotkey registration and each press on
// stderr; QUILLBIN_TEST_PASTE_ON_HOTKEY makes a press paste the newest entry.
void installHotKeyTestHooks(quillbin::HotKeyManager& hotKeys, quillbin::HotKeyPreset preset, bool registered) {
    using namespace quillbin;
    const bool log = testFlag("QUILLBIN_TEST_LOG_HOTKEY");
    const bool paste = testFlag("QUILLBIN_TEST_PASTE_ON_HOTKEY");
    if (log) {
        std::cerr << "test-hook: hotkey " << preset.rawValue() << " registered=" << (registered ? "true" : "false")
                  << std::endl;
    }
    if (!log && !paste) return;
    hotKeys.onPress = [log, paste, previous = std::move(hotKeys.onPress)] {
        if (log) std::cerr << "test-hook: hotkey pressed" << std::endl;
        if (paste) {
            const auto& items = ClipboardStore::shared().items();
            if (!items.empty()) Paster::paste(items.front(), false, 0.1);
        } else if (previous) {
            previous();
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillbin;

    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillbin");
    QApplication::setQuitOnLastWindowClosed(false);

    const auto dataDir = x11::quillbinDataDir();
    auto lock = InstanceLock::acquire(dataDir);
    if (!lock) {
        std::cerr << "Quillbin is already running in this session.\n";
        return 1;
    }

    desktop::QtMainQueue queue;
    x11::QtPasteboard pasteboard;
    x11::X11Workspace workspace;
    x11::JsonFileDefaults defaults(x11::quillbinConfigDir() / "defaults.json");

    ClipboardStore store({queue, pasteboard, workspace, defaults}, dataDir);
    ClipboardStore::setShared(&store);
    desktop::QuitRequests quitRequests([&store] { store.saveNow(); });

    // History panel: the controller over the store, its window and content.
    desktop::QtScreens screens;
    desktop::QtApplication application;
    desktop::HistoryPanel panelWindow;
    StoreHistorySource panelHistory(store);
    const std::string locale = userLocaleId();
    PanelController panel({panelHistory, panelWindow, screens, application, workspace,
                           [](const ClipItem& item, bool plainText, Seconds delay) {
                               Paster::paste(item, plainText, delay.count());
                           },
                           locale});
    panelWindow.setKeyHandler([&panel](std::uint16_t key, std::uint64_t flags) { return panel.handleKey(key, flags); });
    panelWindow.setResignKeyHandler([&panel] { panel.windowDidResignKey(); });
    panelWindow.setContent(new desktop::HistoryView(panel, queue, locale));

    // Global hotkey and pasting into the application in front.
    x11::X11HotKeyService hotKeyService;
    x11::X11KeySynth keySynth;
    x11::X11Accessibility accessibility;
    desktop::QtAlerts alerts;
    Paster::install({queue, accessibility, keySynth, alerts});
    HotKeyManager hotKeys(hotKeyService, queue);
    HotKeyManager::setShared(&hotKeys);
    hotKeys.onPress = [&panel] {
        if (panel.isVisible()) {
            panel.hide();
        } else {
            panel.show();
        }
    };
    const auto preset = HotKeyPreset::current(defaults);
    installHotKeyTestHooks(hotKeys, preset, hotKeys.registerHotKey(preset));

    // File-manager image paste: the paste chord over a file manager's window
    // saves the clipboard image into its folder.
    x11::JournalLogger finderPasteLog;
    x11::X11FileManagerBridge fileManagerBridge;
    x11::X11KeyTap pasteChordTap([&workspace, &fileManagerBridge] {
        const auto front = workspace.frontmostApplication();
        return front && fileManagerBridge.isFileManager(*front);
    });
    FinderImagePaster finderImagePaster({queue, pasteboard, workspace, defaults, accessibility, pasteChordTap,
                                         fileManagerBridge, alerts, finderPasteLog});
    FinderImagePaster::setShared(&finderImagePaster);
    // The permission monitor keeps the tap in step with the trust state; this is its first word.
    finderImagePaster.sync(accessibility.trusted());
    // The accessibility bus is reached once, early, not while a key press waits.
    queue.async([] { x11::atspi_focus::prepare(); });

    store.start();

    // Accessibility permission monitor: follows the trust state, keeps the
    // file-manager paste in step and announces a loss through the desktop's
    // notification server (or an alert when there is none).
    x11::JournalLogger permissionLog;
    x11::DBusNotifications notifications;
    PermissionMonitor permissionMonitor({queue, accessibility, notifications, alerts, permissionLog});
    PermissionMonitor::setShared(&permissionMonitor);
    permissionMonitor.onChange = [](bool) {};  // the tray icon's warning mark will follow it
    permissionMonitor.start();

    const int status = QApplication::exec();
    PermissionMonitor::setShared(nullptr);
    FinderImagePaster::setShared(nullptr);
    HotKeyManager::setShared(nullptr);
    Paster::uninstall();
    ClipboardStore::setShared(nullptr);
    return status;
}

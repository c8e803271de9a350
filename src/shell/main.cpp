// Composition root: builds the Qt application, the Linux services and the
// core objects, then runs the event loop.
#include <QApplication>

#include <iostream>

#include "desktop/panel/history_panel.h"
#include "desktop/panel/history_view.h"
#include "desktop/panel/qt_application.h"
#include "desktop/panel/qt_screens.h"
#include "desktop/qt_main_queue.h"
#include "desktop/quit_requests.h"
#include "platform/x11/json_file_defaults.h"
#include "platform/x11/qt_pasteboard.h"
#include "platform/x11/x11_workspace.h"
#include "platform/x11/xdg_paths.h"
#include "hotkeys/paster.h"
#include "panel/panel_controller.h"
#include "panel/store_history_source.h"
#include "panel/user_locale.h"
#include "store/clipboard_store.h"
#include "store/instance_lock.h"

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

    store.start();
    const int status = QApplication::exec();
    ClipboardStore::setShared(nullptr);
    return status;
}

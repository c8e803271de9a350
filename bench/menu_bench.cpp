// The status menu's figure: building the whole menu model, as each opening does,
// over the 3500-entry history (12 recent entries listed).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "bench_data.h"
#include "finder_paste/finder_image_paster.h"
#include "hotkeys/hot_key_manager.h"
#include "permissions/permission_monitor.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_alerts.h"
#include "platform/fake/fake_app_lifecycle.h"
#include "platform/fake/fake_file_manager_bridge.h"
#include "platform/fake/fake_hotkey_service.h"
#include "platform/fake/fake_key_tap.h"
#include "platform/fake/fake_logger.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_notifications.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_status_bar.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "shell/app_delegate.h"

namespace quillbin::bench {
namespace {

// The program's objects on the fake platform over a copy of the benchmark history.
struct ShellOverHistory {
    ShellOverHistory() {
        std::filesystem::create_directories(dir.path() / "Quillbin");
        std::ofstream(dir.path() / "Quillbin" / "history.json", std::ios::binary) << readInput("history-3500.json");
        defaults.values["maxItems"] = std::int64_t{10'000};  // keep all 3500
        store = std::make_unique<ClipboardStore>(StoreServices{queue, pasteboard, workspace, defaults},
                                                 dir.path() / "Quillbin");
        ClipboardStore::setShared(store.get());
        hotKeys = std::make_unique<HotKeyManager>(hotKeyService, queue);
        HotKeyManager::setShared(hotKeys.get());
        finderPaster = std::make_unique<FinderImagePaster>(FinderImagePasterServices{
            queue, pasteboard, workspace, defaults, accessibility, keyTap, fileManager, alerts, logger});
        FinderImagePaster::setShared(finderPaster.get());
        monitor = std::make_unique<PermissionMonitor>(
            PermissionMonitorServices{queue, accessibility, notifications, alerts, logger});
        PermissionMonitor::setShared(monitor.get());
        delegate = std::make_unique<AppDelegate>(AppServices{queue, defaults, accessibility, alerts, workspace,
                                                             statusBar, loginItem, lifecycle, {}});
    }
    ~ShellOverHistory() {
        delegate.reset();
        PermissionMonitor::setShared(nullptr);
        FinderImagePaster::setShared(nullptr);
        HotKeyManager::setShared(nullptr);
        ClipboardStore::setShared(nullptr);
    }

    TempDir dir;
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    fake::FakeAccessibility accessibility;
    fake::FakeAlerts alerts;
    fake::FakeHotKeyService hotKeyService;
    fake::FakeKeyTap keyTap;
    fake::FakeFileManagerBridge fileManager;
    fake::FakeLogger logger;
    fake::FakeNotifications notifications;
    fake::FakeStatusBar statusBar;
    fake::FakeLoginItem loginItem;
    fake::FakeAppLifecycle lifecycle;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<HotKeyManager> hotKeys;
    std::unique_ptr<FinderImagePaster> finderPaster;
    std::unique_ptr<PermissionMonitor> monitor;
    std::unique_ptr<AppDelegate> delegate;
};

void menu_build_3500(benchmark::State& state) {
    ShellOverHistory shell;
    if (shell.store->items().size() != 3500) state.SkipWithError("history not loaded");
    for (auto _ : state) {
        auto menu = shell.delegate->menuNeedsUpdate();
        benchmark::DoNotOptimize(menu);
    }
}
BENCHMARK(menu_build_3500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

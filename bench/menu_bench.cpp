// The status menu's figure: building the whole menu model, as each opening does,
// over the 3500-entry history (12 recent entries listed).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "bench_data.h"
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_alerts.h"
#include "platform/fake/fake_app_lifecycle.h"
#include "platform/fake/fake_file_manager_bridge.h"
#include "platform/fake/fake_hotkey_service.h"
#include "platform/fake/fake_key_synth.h"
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
#include "shell/core_instances.h"

namespace quillbin::bench {
namespace {

// The program's objects on the fake platform over a copy of the benchmark history.
struct ShellOverHistory {
    // The order matters: the history file and the item limit must be in place before the core is
    // built, because its store is expected to hold the entries as soon as construction ends.
    ShellOverHistory() {
        std::filesystem::create_directories(dir.path() / "Quillbin");
        std::ofstream(dir.path() / "Quillbin" / "history.json", std::ios::binary) << readInput("history-3500.json");
        defaults.values["maxItems"] = std::int64_t{10'000};  // keep all 3500
        // The core and the delegate are given the same queue, defaults, accessibility, alerts and
        // workspace fakes, so both act on one simulated desktop.
        core = std::make_unique<CoreInstances>(CoreServices{queue, pasteboard, workspace, defaults, accessibility,
                                                            alerts, logger, keySynth, hotKeyService, keyTap,
                                                            fileManager, notifications},
                                               dir.path() / "Quillbin");
        delegate = std::make_unique<AppDelegate>(AppServices{queue, defaults, accessibility, alerts, workspace,
                                                             statusBar, loginItem, lifecycle, {}});
    }

    // Members are destroyed in reverse order: the delegate, the core, the fakes, and last the
    // folder with the history file. Keep the folder first and the two pointers last, so that
    // nothing the core was given goes away before it does.
    TempDir dir;
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    fake::FakeAccessibility accessibility;
    fake::FakeAlerts alerts;
    // Initialised from the queue, so it has to be declared after it.
    fake::FakeKeySynth keySynth{queue};
    fake::FakeHotKeyService hotKeyService;
    fake::FakeKeyTap keyTap;
    fake::FakeFileManagerBridge fileManager;
    fake::FakeLogger logger;
    fake::FakeNotifications notifications;
    fake::FakeStatusBar statusBar;
    fake::FakeLoginItem loginItem;
    fake::FakeAppLifecycle lifecycle;
    // Held by pointer because construction has to wait until the constructor body has written the
    // file and set the limit.
    std::unique_ptr<CoreInstances> core;
    std::unique_ptr<AppDelegate> delegate;
};

// The fixture is built once outside the loop, so loading the history is not part of the figure;
// each iteration asks the same delegate for a new menu.
void menu_build_3500(benchmark::State& state) {
    ShellOverHistory shell;
    // A menu over a partly loaded history would give a misleading figure. An error reported before
    // the loop also keeps the loop from running.
    if (shell.core->store.items().size() != 3500) state.SkipWithError("history not loaded");
    for (auto _ : state) {
        auto menu = shell.delegate->menuNeedsUpdate();
        benchmark::DoNotOptimize(menu);
    }
}
BENCHMARK(menu_build_3500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

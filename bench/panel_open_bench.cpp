// The panel's opening figure: show() over the 3,500-entry benchmark history
// until the first frame of the window is drawn (Qt on the offscreen platform).
#include <QApplication>

#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "desktop/panel/history_panel.h"
#include "desktop/panel/history_view.h"
#include "desktop/panel/qt_screens.h"
#include "panel/panel_controller.h"
#include "panel/store_history_source.h"
#include "platform/fake/fake_application.h"

namespace quillbin::bench {
namespace {

QApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "quillbin_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void panel_open_3500(benchmark::State& state) {
    qtApplication();
    StoreOverHistory loaded;
    if (!loaded.loaded()) state.SkipWithError("history did not load");
    auto& queue = loaded.queue;
    auto& workspace = loaded.workspace;

    StoreHistorySource history(loaded.store);
    desktop::QtScreens screens;
    fake::FakeApplication application;
    desktop::HistoryPanel window;
    PanelController controller({history, window, screens, application, workspace, nullptr, "ko_KR"});
    window.setKeyHandler([&](std::uint16_t key, std::uint64_t flags) { return controller.handleKey(key, flags); });

    auto* view = new desktop::HistoryView(controller, queue, "ko_KR");
    window.setContent(view);
    for (auto _ : state) {
        controller.show();
        QApplication::processEvents();  // the list lays out its rows
        window.repaint();               // and the first frame is drawn now
        state.PauseTiming();
        // Typing leaves a query behind, as a real session would before the panel closes.
        controller.setQuery("meet");
        window.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(panel_open_3500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

// The core's part of the history's ListEntries over the bus: all 3,500 entries
// of the benchmark history with their one-line previews, as scripts list them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <limits>

#include "bench_data.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "shell/history_commands.h"

namespace quillbin::bench {
namespace {

void history_list_3500(benchmark::State& state) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Quillbin");
    std::ofstream(dir.path() / "Quillbin" / "history.json", std::ios::binary) << readInput("history-3500.json");
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    ClipboardStore store({queue, pasteboard, workspace, defaults}, dir.path() / "Quillbin");
    if (store.items().size() != 3500) state.SkipWithError("history did not load");
    HistoryCommands commands({store, nullptr, "ko_KR", nullptr, nullptr});
    for (auto _ : state) {
        auto page = commands.list(0, std::numeric_limits<std::uint32_t>::max(), "");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(history_list_3500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

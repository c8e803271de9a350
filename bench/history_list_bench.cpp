// The core's part of the history's ListEntries over the bus: all 3,500 entries
// of the benchmark history with their one-line previews, as scripts list them.
#include <benchmark/benchmark.h>

#include <limits>

#include "bench_data.h"
#include "shell/history_commands.h"

namespace quillbin::bench {
namespace {

void history_list_3500(benchmark::State& state) {
    StoreOverHistory history;
    if (!history.loaded()) state.SkipWithError("history did not load");
    HistoryCommands commands({history.store, nullptr, "ko_KR", nullptr, nullptr});
    for (auto _ : state) {
        auto page = commands.list(0, std::numeric_limits<std::uint32_t>::max(), "");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(history_list_3500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

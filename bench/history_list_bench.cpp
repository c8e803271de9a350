// The core's part of listing the history over the bus: all 3,500 entries of
// the benchmark history with their one-line previews, as a launcher lists them
// at every press. The first list makes each entry's row; the figure is a list
// after that (history_list_3500_first times the first).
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
    benchmark::DoNotOptimize(commands.list(0, std::numeric_limits<std::uint32_t>::max(), ""));
    for (auto _ : state) {
        auto page = commands.list(0, std::numeric_limits<std::uint32_t>::max(), "");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(history_list_3500)->Unit(benchmark::kMillisecond);

void history_list_3500_first(benchmark::State& state) {
    StoreOverHistory history;
    if (!history.loaded()) state.SkipWithError("history did not load");
    for (auto _ : state) {
        HistoryCommands commands({history.store, nullptr, "ko_KR", nullptr, nullptr});
        auto page = commands.list(0, std::numeric_limits<std::uint32_t>::max(), "");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(history_list_3500_first)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

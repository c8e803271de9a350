// The panel's search figures: visibleItems() with a four-letter query over a
// history of 50,000 (and 10,000) entries of about 500 bytes each.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "panel/panel_controller.h"
#include "platform/fake/fake_application.h"
#include "support/fake_history_source.h"
#include "platform/fake/fake_panel_window.h"
#include "platform/fake/fake_screens.h"
#include "platform/fake/fake_workspace.h"

namespace quillbin::bench {
namespace {

// Mixed English and Korean words, as in the benchmark history; "quiz" occurs in
// about one entry in a hundred, so a search reads nearly every text to the end.
std::vector<ClipItem> syntheticHistory(std::size_t count) {
    static const char* const kWords[] = {
        "meeting", "review", "budget", "Berlin", "invoice", "customer", "project", "approved", "draft",
        "release", "thanks", "feedback", "document", "server", "design", "password", "keyboard", "shortcut",
        "the", "and", "for", "with", "from", "by", "at", "to", "is", "of", "https://example.org/a?id=42",
        "회의", "프로젝트", "확인", "예산", "자료", "링크", "주소", "제출", "문서", "정리", "테스트", "고객",
        "안녕하세요", "서울시", "검색", "단축키", "금요일", "까지", "한국어", "café", "naïve", "Straße",
    };
    std::mt19937 random(20240501);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<std::size_t> length(100, 900);
    std::vector<ClipItem> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        ClipItem& item = items[i];
        for (std::size_t b = 0; b < 8; ++b) item.id.bytes[b] = std::uint8_t(i >> (8 * b));
        item.id.bytes[15] = 0x5A;
        const std::size_t target = length(random);
        while (item.text.size() < target) {
            item.text += kWords[word(random)];
            item.text += (random() % 11 == 0) ? ".\n" : " ";
        }
        if (i % 100 == 37) item.text += " quiz";
        item.pinned = i % 50 == 0;
    }
    return items;
}

void searchBenchmark(benchmark::State& state, std::size_t count) {
    fake::FakeHistorySource history;
    fake::FakePanelWindow window;
    fake::FakeScreens screens;
    fake::FakeApplication application;
    fake::FakeWorkspace workspace;
    history.list = syntheticHistory(count);
    PanelController controller({history, window, screens, application, workspace, nullptr, "en_US"});
    controller.setQuery("Quiz");
    std::size_t found = controller.visibleItems().size();  // folds the history once, as opening the panel would
    for (auto _ : state) {
        const auto items = controller.visibleItems();
        found = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    if (found != count / 100) state.SkipWithError("unexpected number of matches");
    state.counters["matches"] = double(found);
}

void panel_search_50k(benchmark::State& state) { searchBenchmark(state, 50'000); }
void panel_search_10k(benchmark::State& state) { searchBenchmark(state, 10'000); }
BENCHMARK(panel_search_50k)->Unit(benchmark::kMillisecond);
BENCHMARK(panel_search_10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

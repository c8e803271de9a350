// The history store's figures: loading and saving the 3500-entry history, and
// capturing a text and a 4K screenshot into it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "bench_data.h"
#include "library_history_encoder.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "store/clipboard_store.h"
#include "store/history_codec.h"
#include "support/flat_png.h"

namespace quillbin::bench {
namespace {

const std::string kHistory = "history-3500.json";
const std::string kScreenshot = "screenshot-3840x2160.png";

// A store over a copy of the benchmark history, on the fake platform.
struct StoreOverHistory {
    StoreOverHistory() {
        std::filesystem::create_directories(dir.path() / "Quillbin");
        std::ofstream(dir.path() / "Quillbin" / "history.json", std::ios::binary) << readInput(kHistory);
        defaults.values["maxItems"] = std::int64_t{10'000};  // keep all 3500
        store = std::make_unique<ClipboardStore>(StoreServices{queue, pasteboard, workspace, defaults},
                                                 dir.path() / "Quillbin");
        workspace.frontmost = RunningApplication{"Editor", "editor", 1};
        store->start();
    }
    TempDir dir;
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    std::unique_ptr<ClipboardStore> store;
};

// What the store's constructor costs at launch: the data folder, reading the file,
// the strict decode and the entry list.
void history_load_3500(benchmark::State& state) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Quillbin");
    std::ofstream(dir.path() / "Quillbin" / "history.json", std::ios::binary) << readInput(kHistory);
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ClipboardStore store(StoreServices{queue, pasteboard, workspace, defaults}, dir.path() / "Quillbin");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (store.items().size() != 3500) state.SkipWithError("not loaded");
    }
}
BENCHMARK(history_load_3500)->UseManualTime()->Unit(benchmark::kMillisecond);

void history_save_3500(benchmark::State& state) {
    StoreOverHistory fixture;
    for (auto _ : state) fixture.store->saveNow();
}
BENCHMARK(history_save_3500)->Unit(benchmark::kMillisecond);

// The encoding part of a save alone, which does not vary with the disk the way
// the flushes do; history_encode_3500_library is the same file written by the
// libraries, the figure the hand-written writer and Base64 encoder answer to.
void history_encode_3500(benchmark::State& state) {
    StoreOverHistory fixture;
    HistoryCodec codec;
    OutputBuffer out;
    for (auto _ : state) {
        codec.encode(fixture.store->items(), out);
        benchmark::DoNotOptimize(out.view().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(history_encode_3500)->Unit(benchmark::kMillisecond);

void history_encode_3500_library(benchmark::State& state) {
    StoreOverHistory fixture;
    const auto& items = fixture.store->items();
    std::string json = encodeHistoryWithLibraries(items);
    if (json != encodeHistory(items)) state.SkipWithError("the two encoders disagree: not the same work");
    for (auto _ : state) {
        json = encodeHistoryWithLibraries(items);
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(history_encode_3500_library)->Unit(benchmark::kMillisecond);

void capture_text_1k_dedup_3500(benchmark::State& state) {
    StoreOverHistory fixture;
    std::string text;
    std::uint64_t serial = 0;
    for (auto _ : state) {
        // A new 1 KB text each time, so it is checked against every entry and inserted.
        text.assign("copied text number " + std::to_string(++serial) + " ");
        while (text.size() < 1024) text += "with some words to fill one kilobyte ";
        text.resize(1024);
        fixture.pasteboard.simulateCopy({.string = text});
        const auto start = std::chrono::steady_clock::now();
        fixture.queue.advance(Seconds{0.4});  // the tick that captures it
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (fixture.store->items().size() != 3501) state.SkipWithError("not captured");
        fixture.store->deleteItem(fixture.store->items().front().id);  // back to 3500
    }
}
BENCHMARK(capture_text_1k_dedup_3500)->UseManualTime()->Unit(benchmark::kMillisecond);

// A copy from a browser: a 1 KB text with 100 KB of HTML beside it, new each
// time, checked against every entry (by its text) and inserted.
void capture_html_100k_dedup_3500(benchmark::State& state) {
    StoreOverHistory fixture;
    std::string html = "<meta charset=\"utf-8\"><div>";
    while (html.size() < 100 * 1024 - 6) html += "<p><b>굵게</b> and <i>slanted</i> words</p>";
    html.resize(100 * 1024 - 6);
    html += "</div>";
    const Bytes htmlBytes(html.begin(), html.end());
    std::string text;
    std::uint64_t serial = 0;
    for (auto _ : state) {
        text.assign("copied page text number " + std::to_string(++serial) + " ");
        while (text.size() < 1024) text += "with some words to fill one kilobyte ";
        text.resize(1024);
        fixture.pasteboard.simulateCopy({.string = text, .data = {{std::string(pasteboard_type::html), htmlBytes}}});
        const auto start = std::chrono::steady_clock::now();
        fixture.queue.advance(Seconds{0.4});
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (fixture.store->items().size() != 3501 || !fixture.store->items().front().html) {
            state.SkipWithError("not captured");
        }
        fixture.store->deleteItem(fixture.store->items().front().id);  // back to 3500
    }
}
BENCHMARK(capture_html_100k_dedup_3500)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 4K screenshot offered as PNG until its entry is kept and its file written.
void captureScreenshot(benchmark::State& state) {
    StoreOverHistory fixture;
    const std::string png = readInput(kScreenshot);
    const Bytes bytes(png.begin(), png.end());
    for (auto _ : state) {
        fixture.pasteboard.simulateCopy({.data = {{std::string(pasteboard_type::png), bytes}}});
        const auto start = std::chrono::steady_clock::now();
        fixture.queue.advance(Seconds{0.4});
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (fixture.store->items().front().kind != Kind::image) state.SkipWithError("not captured");
        fixture.store->deleteItem(fixture.store->items().front().id);  // so the next one is new again
    }
}
void capture_image_4k(benchmark::State& state) { captureScreenshot(state); }
BENCHMARK(capture_image_4k)->UseManualTime()->Unit(benchmark::kMillisecond);
void image_capture_4k_ms(benchmark::State& state) { captureScreenshot(state); }
BENCHMARK(image_capture_4k_ms)->UseManualTime()->Unit(benchmark::kMillisecond);

// The growth of the process's peak resident memory while the largest picture
// allowed (16384 x 16384, 1 GiB of pixels in about 1 MB of PNG) is captured
// and kept, in MB (counter "mb"): the peak is reset first through
// /proc/self/clear_refs.
void image_capture_16k_peak_mb(benchmark::State& state) {
    StoreOverHistory fixture;
    const std::uint8_t colour[4] = {40, 90, 200, 255};
    const Bytes png = testing::flatPng(16'384, 16'384, colour);
    double peakMb = 0;
    for (auto _ : state) {
        fixture.pasteboard.simulateCopy({.data = {{std::string(pasteboard_type::png), png}}});
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS");
        fixture.queue.advance(Seconds{0.4});
        const long peak = statusKilobytes("VmHWM");
        if (fixture.store->items().front().kind != Kind::image || before < 0 || peak < 0) {
            state.SkipWithError("not captured, or no /proc");
        }
        peakMb = std::max(peakMb, static_cast<double>(peak - before) / 1024.0);
        fixture.store->deleteItem(fixture.store->items().front().id);
    }
    state.counters["mb"] = peakMb;
}
BENCHMARK(image_capture_16k_peak_mb)->Iterations(3)->Unit(benchmark::kMillisecond);

// Not a figure: a preview of an 8 MB single-line text must cost what a short one does.
void preview_8mb_text(benchmark::State& state) {
    ClipItem item;
    for (int i = 0; i < 1'600'000; ++i) item.text += "word ";
    for (auto _ : state) benchmark::DoNotOptimize(item.preview());
}
BENCHMARK(preview_8mb_text)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillbin::bench


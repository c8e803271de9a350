// What a hostile picture costs: a PNG of 69 bytes whose header declares
// 16384 x 16384 pixels (1 GB once decoded) must be refused at once, without
// the memory it declares.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench_data.h"
#include "image/bitmap.h"

namespace quillbin::bench {
namespace {

void appendBE32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendChunk(Bytes& out, const char* type, const Bytes& data) {
    appendBE32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBE32(out, static_cast<std::uint32_t>(::crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Signature, IHDR (16384 x 16384, 8-bit RGBA), an IDAT of 12 bytes of a
// deflate stream, IEND: 69 bytes.
Bytes hostilePng() {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBE32(header, 16384);
    appendBE32(header, 16384);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", {0x78, 0x01, 0xED, 0xC1, 0x01, 0x0D, 0x00, 0x00, 0x00, 0xC2, 0xA0, 0xF7});
    appendChunk(out, "IEND", {});
    return out;
}

void decode_hostile_png_header_only_ms(benchmark::State& state) {
    const Bytes png = hostilePng();
    if (png.size() != 69) state.SkipWithError("not 69 bytes");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto bitmap = image::decodePNG(png);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (bitmap) state.SkipWithError("decoded");
    }
}
BENCHMARK(decode_hostile_png_header_only_ms)->UseManualTime()->Unit(benchmark::kMillisecond);

// The growth of the process's peak resident memory over one decode, in MB
// (counter "mb"): the peak is reset first through /proc/self/clear_refs.
void decode_hostile_png_peak_mb(benchmark::State& state) {
    const Bytes png = hostilePng();
    double peakMb = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS");
        const auto bitmap = image::decodePNG(png);
        const long peak = statusKilobytes("VmHWM");
        if (bitmap || before < 0 || peak < 0) state.SkipWithError("decoded, or no /proc");
        peakMb = std::max(peakMb, static_cast<double>(peak - before) / 1024.0);
    }
    state.counters["mb"] = peakMb;
}
BENCHMARK(decode_hostile_png_peak_mb)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillbin::bench

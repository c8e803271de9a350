/*
 * Finds the benchmark inputs, reads them whole, and sets up throwaway state for the benchmarks. A
 * missing input ends the process with status 2, so callers get contents without checking for
 * failure. The store fixture joins these parts: it copies an input into a temporary folder and
 * opens a store there.
 */
#include "bench_data.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace quillbin::bench {

std::filesystem::path dataDir() {
    if (const char* dir = std::getenv("QUILLBIN_BENCH_DATA"); dir && *dir) return dir;
    return QUILLBIN_BENCH_DATA_DEFAULT;
}

std::string readInput(const std::string& name) {
    std::ifstream in(dataDir() / name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bench: missing input %s\n", (dataDir() / name).c_str());
        std::exit(2);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon stops a field from matching a longer name. For "VmRSS:   5120 kB" stol skips
        // the blanks and stops at the unit, giving 5120.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillbin-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

StoreOverHistory::StoreOverHistory()
    : store({queue, pasteboard, workspace, defaults}, [this] {
          std::filesystem::create_directories(dir.path() / "Quillbin");
          std::ofstream(dir.path() / "Quillbin" / "history.json", std::ios::binary) << readInput("history-3500.json");
          return dir.path() / "Quillbin";
      }()) {}

}  // namespace quillbin::bench

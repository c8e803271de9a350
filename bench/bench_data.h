#pragma once

#include <filesystem>
#include <string>

#include "platform/bytes.h"

namespace quillbin::bench {

// The folder of benchmark inputs: $QUILLBIN_BENCH_DATA, else ../shared/bench
// beside the repository.
std::filesystem::path dataDir();
std::string readInput(const std::string& name);

// A field of /proc/self/status in kB (VmRSS, VmHWM); -1 when it cannot be read.
long statusKilobytes(const std::string& field);

// A temporary folder that is removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quillbin::bench

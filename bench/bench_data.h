#pragma once

#include <filesystem>
#include <string>

#include "platform/bytes.h"
#include "platform/fake/fake_main_queue.h"
#include "platform/fake/fake_pasteboard.h"
#include "platform/fake/fake_user_defaults.h"
#include "platform/fake/fake_workspace.h"
#include "store/clipboard_store.h"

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

// A store on the fake platform over a copy of the 3,500-entry benchmark
// history; `loaded` says whether all of it was read.
struct StoreOverHistory {
    StoreOverHistory();
    bool loaded() const { return store.items().size() == 3500; }

    TempDir dir;
    fake::FakeMainQueue queue;
    fake::FakePasteboard pasteboard;
    fake::FakeWorkspace workspace;
    fake::FakeUserDefaults defaults;
    ClipboardStore store;
};

}  // namespace quillbin::bench

// The settings reader: any file content reads as settings or as empty, and
// every key answers with a value of some kind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "platform/linux/json_file_defaults.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbin-fuzz-settings-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return std::filesystem::path(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = folder() / "defaults.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    {
        quillbin::linux_desktop::JsonFileDefaults defaults(file);
        for (const char* key : {"maxItems", "hotKey", "finderImagePaste", "didFirstLaunch", ""}) {
            (void)defaults.value(key);
        }
    }
    // Whatever else appeared goes, so that inputs stay independent.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        if (entry.path() != file) std::filesystem::remove_all(entry.path());
    }
    return 0;
}

// The text/uri-list parser: only absolute paths come out, and writing them
// back as a list reads back to the same paths.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/linux/clipboard/uri_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin::linux_desktop::clipboard;
    const auto paths = filePathsFromUriList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& path : paths) FUZZ_CHECK(!path.empty() && path.front() == '/');
    FUZZ_CHECK(filePathsFromUriList(uriListFromFilePaths(paths)) == paths);
    return 0;
}

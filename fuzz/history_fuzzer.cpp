// The history decoder: any bytes decode or are refused; what decodes is
// written and read back to the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "store/history_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    const auto items = decodeHistory(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!items) return 0;
    // Dates are whole seconds in the file, so a decoded list round-trips exactly.
    const auto again = decodeHistory(encodeHistory(*items));
    FUZZ_CHECK(again && *again == *items);
    return 0;
}

// The TIFF decoder: refuses or decodes, within the memory and time limits the
// run sets.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "image/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    const auto bitmap = image::decodeTIFF(ByteView(data, size));
    if (!bitmap) return 0;
    FUZZ_CHECK(bitmap->width > 0 && bitmap->height > 0);
    FUZZ_CHECK(bitmap->rgba.size() == std::size_t{bitmap->width} * bitmap->height * 4);
    return 0;
}

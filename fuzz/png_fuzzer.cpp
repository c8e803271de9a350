// The PNG decoder: refuses or decodes, within the memory and time limits the
// run sets; a decoded picture encodes to a PNG that decodes to it again.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "image/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    const auto bitmap = image::decodePNG(ByteView(data, size));
    if (!bitmap) return 0;
    FUZZ_CHECK(bitmap->rgba.size() == std::size_t{bitmap->width} * bitmap->height * 4);
    Bytes png;
    FUZZ_CHECK(image::encodePNG(*bitmap, png));
    const auto again = image::decodePNG(png);
    FUZZ_CHECK(again && again->rgba == bitmap->rgba);
    return 0;
}

// The PNG reader: refuses or reads, within the memory and time limits the run
// sets. A file the whole-file check keeps as it came decodes, at the size it
// declared; a decoded picture encodes to a PNG that decodes to it again.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "image/bitmap.h"
#include "image/png_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    const ByteView input(data, size);
    const auto checked = image::checkPNG(input);
    const auto bitmap = image::decodePNG(input);
    if (checked) {
        FUZZ_CHECK(checked->length <= size);
        FUZZ_CHECK(bitmap && bitmap->width == checked->width && bitmap->height == checked->height);
    }
    if (!bitmap) return 0;
    FUZZ_CHECK(bitmap->rgba.size() == std::size_t{bitmap->width} * bitmap->height * 4);
    Bytes png;
    FUZZ_CHECK(image::encodePNG(*bitmap, png));
    FUZZ_CHECK(image::checkPNG(png));
    const auto again = image::decodePNG(png);
    FUZZ_CHECK(again && again->rgba == bitmap->rgba);
    return 0;
}

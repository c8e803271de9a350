// The TIFF reader: refuses or reads, within the memory and time limits the run
// sets. A picture it decodes converts row by row to a PNG of the same pixels.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "image/bitmap.h"
#include "image/convert.h"
#include "image/picture_to_keep.h"
#include "image/png_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    const ByteView input(data, size);
    const auto bitmap = image::decodeTIFF(input);
    Bytes png;
    const bool converted = image::convertTIFFToPNG(input, png).has_value();
    if (!bitmap) return 0;
    FUZZ_CHECK(bitmap->width > 0 && bitmap->height > 0);
    FUZZ_CHECK(bitmap->rgba.size() == std::size_t{bitmap->width} * bitmap->height * 4);
    FUZZ_CHECK(converted && image::checkPNG(png));
    const auto fromPng = image::decodePNG(png);
    FUZZ_CHECK(fromPng && fromPng->rgba == bitmap->rgba);
    return 0;
}

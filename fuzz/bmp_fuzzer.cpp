// The BMP reader: refuses or converts, within the memory and time limits the
// run sets. A picture it converts is a PNG the check keeps, of the size the
// file declares.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "image/bmp_rows.h"
#include "image/convert.h"
#include "image/png_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    const ByteView input(data, size);
    Bytes png;
    const auto converted = image::convertBMPToPNG(input, png);
    FUZZ_CHECK(converted.has_value() == image::BmpRows::open(input).has_value());
    if (!converted) return 0;
    const auto checked = image::checkPNG(png);
    FUZZ_CHECK(checked && checked->width == converted->width && checked->height == converted->height);
    return 0;
}

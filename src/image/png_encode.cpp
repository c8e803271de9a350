#include <new>

#include "image/bitmap.h"
#include "image/limits.h"
#include "image/opacity.h"
#include "image/png_row_writer.h"

namespace quillbin::image {

bool encodePNG(const Bitmap& bitmap, Bytes& out) {
    out.clear();
    if (!sizeAllowed(bitmap)) return false;
    const bool opaque = everyPixelOpaque(bitmap.rgba.data(), bitmap.rgba.size());
    const std::size_t stride = std::size_t{bitmap.width} * 4;
    const std::size_t filtered = bitmap.height * (1 + std::size_t{bitmap.width} * (opaque ? 3 : 4));
    try {
        // Room for incompressible pixels (deflate's stored blocks and the IDAT
        // chunk headers), so the buffer never moves while libpng writes.
        out.reserve(filtered + filtered / 64 + 1024);
    } catch (const std::bad_alloc&) {
        return false;
    }
    PngRowWriter writer(out, bitmap.width, bitmap.height, opaque);
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        if (!writer.writeRow(bitmap.rgba.data() + y * stride)) break;
    }
    if (!writer.finish()) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace quillbin::image

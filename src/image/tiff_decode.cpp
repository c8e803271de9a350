/*
 * Decodes a whole TIFF into one bitmap by pulling its rows in order, and drops the partial picture
 * if a row fails.
 */
#include <new>

#include "image/bitmap.h"
#include "image/tiff_rows.h"

namespace quillbin::image {

std::optional<Bitmap> decodeTIFF(ByteView data, Bitmap reuse) {
    const auto rows = TiffRows::open(data);
    if (rows == nullptr) return std::nullopt;
    Bitmap bitmap{rows->width(), rows->height(), std::move(reuse.rgba)};
    const std::size_t stride = std::size_t{bitmap.width} * 4;
    try {
        // Capacity taken over from `reuse` can spare an allocation; its old pixels are overwritten
        // row by row.
        bitmap.rgba.resize(stride * bitmap.height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        if (!rows->readRow(bitmap.rgba.data() + y * stride)) return std::nullopt;
    }
    return bitmap;
}

}  // namespace quillbin::image

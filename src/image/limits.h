#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillbin::image {

// Checked on the size a file declares, before any pixel memory is allocated.
inline bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

inline bool sizeAllowed(const Bitmap& bitmap) {
    return sizeAllowed(bitmap.width, bitmap.height) &&
           bitmap.rgba.size() == std::uint64_t{bitmap.width} * bitmap.height * 4;
}

}  // namespace quillbin::image

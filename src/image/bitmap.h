#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/pixel_buffer.h"
#include "platform/bytes.h"

// Decoding and encoding of clipboard pictures. Images are 8-bit RGBA with
// straight (not premultiplied) alpha, rows top to bottom, no padding.
namespace quillbin::image {

// Pictures larger than this are refused before any pixel memory is allocated.
inline constexpr std::uint64_t kMaxPixels = 268'435'456;
inline constexpr std::uint32_t kMaxSide = 65'535;

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelBuffer rgba;  // width * height * 4 bytes
};

// Decode a PNG or TIFF (first image only). Nothing on any error, on a zero
// size or on a picture over the limits above. `reuse` lends its buffer.
std::optional<Bitmap> decodePNG(ByteView data, Bitmap reuse = {});
std::optional<Bitmap> decodeTIFF(ByteView data, Bitmap reuse = {});

// The program's PNG form: zlib level 1, Up filter, no ancillary chunks, RGB when
// every pixel is opaque and RGBA otherwise. The same picture always gives the
// same bytes: image de-duplication hashes them. Writes into `out` (reusing its
// capacity); false on failure.
bool encodePNG(const Bitmap& bitmap, Bytes& out);

// An uncompressed RGBA TIFF of the picture, for other applications that read TIFF.
std::optional<Bytes> encodeTIFF(const Bitmap& bitmap);

}  // namespace quillbin::image

#pragma once

#include <cstdint>
#include <optional>

#include "platform/bytes.h"

// Conversions between the clipboard's picture forms, row by row: the pixels of
// a picture are never held whole, only a row (or a band of a TIFF).
namespace quillbin::image {

struct PixelCount {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A TIFF's first picture in the program's PNG form (see PngRowWriter), into
// `out`; nothing on failure (`out` then holds no usable picture).
std::optional<PixelCount> convertTIFFToPNG(ByteView tiff, Bytes& out);
// The same for a BMP file (see BmpRows).
std::optional<PixelCount> convertBMPToPNG(ByteView bmp, Bytes& out);

// A PNG as an uncompressed RGBA TIFF (what encodeTIFF writes), for programs that
// read only TIFF. Nothing on failure, and for a picture whose TIFF would pass
// kMaxTIFFBytes: that form is as large as the pixels.
inline constexpr std::uint64_t kMaxTIFFBytes = std::uint64_t{64} << 20;
std::optional<Bytes> convertPNGToTIFF(ByteView png);

}  // namespace quillbin::image

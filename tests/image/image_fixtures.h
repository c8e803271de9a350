#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/bitmap.h"

// Pictures written directly with libpng and libtiff in layouts the program's
// own encoders never produce.
namespace fixtures {

using quillbin::Bytes;
using quillbin::image::Bitmap;
using Pixel = std::array<std::uint8_t, 4>;

Bitmap makeBitmap(std::uint32_t width, std::uint32_t height, const std::function<Pixel(std::uint32_t, std::uint32_t)>& at);

// One row of samples: one byte per sample up to 8 bits (libpng packs them),
// two big-endian bytes per sample at 16 bits.
using Rows = std::vector<std::vector<std::uint8_t>>;

struct PngLayout {
    int colorType = 0;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette{};
    std::vector<std::uint8_t> paletteAlpha{};
    std::optional<std::array<std::uint16_t, 3>> transparentColour{};  // gray uses the first
    std::optional<double> gamma{};
};

Bytes writePNG(const PngLayout& layout, std::uint32_t width, std::uint32_t height, const Rows& rows);

struct TiffLayout {
    std::uint16_t photometric = 0;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t samplesPerPixel = 1;
    std::vector<std::uint16_t> extraSamples{};
    bool planar = false;        // one plane per sample
    bool tiled = false;         // 16 x 16 tiles
    std::uint16_t compression = 1;
    std::vector<std::array<std::uint16_t, 3>> palette{};  // 16-bit colour map entries
    std::uint16_t orientation = 1;  // top row first, left column first
};

// Samples in native byte order (as libtiff takes them), interleaved per pixel.
Bytes writeTIFF(const TiffLayout& layout, std::uint32_t width, std::uint32_t height,
                const std::vector<std::uint8_t>& samples);

// A valid 1-bit deflated TIFF of the given size, all white: small on disk
// whatever its pixel count.
Bytes writeBlankBilevelTIFF(std::uint32_t width, std::uint32_t height);

// A PNG signature, an IHDR declaring the given size (valid CRC), an empty IDAT
// and IEND: everything a decoder reads before it allocates for pixels.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height);

// A little-endian baseline TIFF of one strip holding `strip`, whose directory
// declares the given size, samples and codec (hand-made: libtiff will not
// write a picture its data cannot fill).
Bytes tiffDeclaring(std::uint32_t width, std::uint32_t height, std::uint16_t samplesPerPixel,
                    std::uint16_t bitsPerSample, std::uint16_t compression, const Bytes& strip);

Bytes readFile(const std::string& path);

}  // namespace fixtures

#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/bytes.h"

namespace quillbin::image {

// A BMP file's picture (what X11 programs offer as image/bmp) as rows of 8-bit
// straight RGBA, read where they lie in the file: nothing but the row asked
// for is made. Read: the Windows headers (core, 3, 4 and 5) with 1, 4 and 8 bit
// palettes, 16 and 32 bit fields (with or without alpha), 24 and 32 bit RGB;
// top-down and bottom-up. Refused up front: run-length and embedded JPEG/PNG
// data, a picture over the limits, and one the file's bytes cannot fill.
class BmpRows {
public:
    // `data` must outlive the reader.
    static std::optional<BmpRows> open(ByteView data);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // False when the layout has no alpha channel: every pixel is opaque.
    bool mayBeTranslucent() const { return masks_[3] != 0; }
    // Row `y` (0 is the top), width * 4 bytes.
    void readRow(std::uint32_t y, std::uint8_t* rgba) const;

private:
    BmpRows() = default;

    ByteView pixels_;  // the rows as stored, `stride_` bytes each
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint64_t stride_ = 0;
    bool topDown_ = false;
    unsigned bitCount_ = 0;
    std::uint32_t masks_[4] = {};  // red, green, blue, alpha; for 16 and 32 bits
    std::uint32_t palette_[256] = {};  // 0xAARRGGBB, opaque
    unsigned paletteSize_ = 0;
};

}  // namespace quillbin::image

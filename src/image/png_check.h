#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/bytes.h"

namespace quillbin::image {

struct CheckedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The file's bytes end here, after IEND; anything past it is not the picture's.
    std::size_t length = 0;
};

// Reads a whole PNG the way a viewer would (every chunk's CRC, the image data's
// zlib stream to its checksum, exactly the rows the header declares, IEND),
// without keeping its pixels: the image data is inflated 64 KB at a time and
// dropped, only each row's filter byte looked at, so a 16384 x 16384 picture
// costs 64 KB, not a gigabyte. The declared size must be
// within the limits and fillable by the compressed data before anything is
// inflated. Nothing on any damage: such a file is not kept as it came.
std::optional<CheckedPng> checkPNG(ByteView data);

// Where a PNG file's bytes end (after IEND), found by walking the chunk lengths
// only: nothing is checked, so it is cheap enough to come before checkPNG.
// Nothing when the walk runs off the end. checkPNG's length is this one.
std::optional<std::size_t> pngFileLength(ByteView data);

}  // namespace quillbin::image

#pragma once

#include <cstdint>
#include <optional>

#include "platform/bytes.h"

namespace quillbin::image {

struct PictureToKeep {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ByteView png;  // into the offered bytes or the conversion buffer
};

// The PNG file to keep for a picture offered on the clipboard; the bytes decide
// the format, whatever type they were offered under. A PNG that reads whole
// (checkPNG) is kept byte for byte, up to its IEND. A TIFF or a BMP is
// converted row by row into the program's PNG form (convertTIFFToPNG,
// convertBMPToPNG), written into `converted`. Nothing for anything else: other formats, damage, pictures over
// the limits.
std::optional<PictureToKeep> pictureToKeep(ByteView offered, Bytes& converted);

}  // namespace quillbin::image

#pragma once

#include <cstdint>
#include <optional>

#include "image/bitmap.h"

namespace quillbin::image {

// A PNG's picture made at most `maxSide` pixels on its longer side (never
// enlarged), each pixel the average of the area it covers (weighted by alpha,
// so transparent pixels lend no colour). Read row by row: a 16384 x 16384
// picture costs a row and the small result, never its own size. Nothing on
// damage or a picture PngRows refuses.
std::optional<Bitmap> decodePNGScaled(ByteView png, std::uint32_t maxSide);

}  // namespace quillbin::image

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/bytes.h"

namespace quillbin::image {

// An uncompressed RGBA TIFF (straight alpha, top row first) of a picture whose
// rows come from `nextRow`, which fills width * 4 bytes or returns false.
// Nothing on failure or a size over the limits.
std::optional<Bytes> encodeTIFFRows(std::uint32_t width, std::uint32_t height,
                                    const std::function<bool(std::uint8_t*)>& nextRow);

}  // namespace quillbin::image

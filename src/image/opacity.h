#pragma once

#include <cstddef>
#include <cstdint>

namespace quillbin::image {

// True when every pixel of `bytes` bytes of RGBA has alpha 255; a picture
// like that is stored without its alpha channel.
bool everyPixelOpaque(const std::uint8_t* rgba, std::size_t bytes);

}  // namespace quillbin::image

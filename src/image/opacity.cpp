#include "image/opacity.h"

#include <algorithm>
#include <cstring>

namespace quillbin::image {

bool everyPixelOpaque(const std::uint8_t* rgba, std::size_t bytes) {
    // Alpha is every fourth byte: test two pixels per 64-bit word, in blocks
    // so that a translucent picture stops early.
    static constexpr std::uint8_t kAlphaBytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    std::uint64_t alphaMask;
    std::memcpy(&alphaMask, kAlphaBytes, 8);
    const std::uint8_t* p = rgba;
    const std::uint8_t* const end = p + bytes;
    while (end - p >= 8) {
        const std::size_t whole = static_cast<std::size_t>(end - p) & ~std::size_t{7};
        const std::uint8_t* const blockEnd = p + std::min<std::size_t>(whole, 4096);
        std::uint64_t all = ~std::uint64_t{0};
        for (; p < blockEnd; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            all &= word;
        }
        if ((all & alphaMask) != alphaMask) return false;
    }
    return p == end || p[3] == 0xFF;
}

}  // namespace quillbin::image

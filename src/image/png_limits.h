#pragma once

#include <cstdint>

namespace quillbin::image {

// Deflate turns one byte into at most about 1032 (a 258-byte match per two
// bits); the rest of the allowance covers the zlib header and tiny pictures.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;
inline constexpr std::uint64_t kInflateSlack = 1024;

// True when `compressedBytes` of a PNG (everything after its header chunk) can
// inflate to the `storedBits` of pixel data its header declares (filter bytes
// aside): a picture its data cannot fill is refused before anything else.
inline bool compressedDataCanFill(std::uint64_t storedBits, std::uint64_t compressedBytes) {
    return storedBits / 8 <= compressedBytes * kMaxInflateRatio + kInflateSlack;
}

}  // namespace quillbin::image

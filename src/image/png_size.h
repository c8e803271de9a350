#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillbin {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size a PNG file declares in its header, reading only the first 24 bytes;
// nothing when the file is missing, unreadable or does not start like a PNG.
std::optional<PixelSize> readPngSize(const std::filesystem::path& path);

}  // namespace quillbin

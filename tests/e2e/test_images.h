#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quillbin::e2e {

// A small opaque RGBA picture with distinct pixels.
struct Picture {
    int width = 4;
    int height = 3;
    std::vector<std::uint8_t> rgba = make(width, height);
    static std::vector<std::uint8_t> make(int width, int height);
};

bool writePng(const Picture& picture, const std::filesystem::path& file);
bool writeTiff(const Picture& picture, const std::filesystem::path& file);

}  // namespace quillbin::e2e

#pragma once

#include <filesystem>
#include <string>

namespace quillbin::e2e {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The pixels of `area` on the X display `display` (a 24-bit screen), written as
// a PNG file; false when they cannot be read or written.
bool screenshot(const std::string& display, ScreenArea area, const std::filesystem::path& file);

}  // namespace quillbin::e2e

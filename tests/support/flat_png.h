#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace quillbin::testing {

// A valid 8-bit RGBA PNG of one colour, compressed as far as zlib goes: the
// 16384 x 16384 picture (1 GiB of pixels) is about 1 MB, made in a few
// seconds one row at a time. Empty on failure.
inline Bytes flatPng(std::uint32_t width, std::uint32_t height, const std::uint8_t (&rgba)[4]) {
    struct Writer {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    } w;
    Bytes out;
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    for (std::size_t x = 0; x < width; ++x) std::copy(rgba, rgba + 4, row.begin() + x * 4);
    if (w.info == nullptr || setjmp(png_jmpbuf(w.png))) return {};
    png_set_write_fn(
        w.png, &out,
        [](png_structp png, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
            bytes->insert(bytes->end(), data, data + length);
        },
        [](png_structp) {});
    png_set_IHDR(w.png, w.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(w.png, 9);
    png_write_info(w.png, w.info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(w.png, row.data());
    png_write_end(w.png, nullptr);
    return out;
}

}  // namespace quillbin::testing

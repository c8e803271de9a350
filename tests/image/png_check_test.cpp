// Checking a PNG whole without holding its pixels: what is kept as it came and
// what is refused.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "allocation_probe.h"
#include "image/bitmap.h"
#include "image/png_check.h"
#include "image_fixtures.h"
#include "support/flat_png.h"

using namespace quillbin;
using namespace quillbin::image;

namespace {

void putBE32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Bytes chunk(const std::string& type, const Bytes& data, bool goodCrc = true) {
    Bytes out(4);
    putBE32(out, 0, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    auto crc = static_cast<std::uint32_t>(::crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4)));
    if (!goodCrc) crc ^= 1;
    out.resize(out.size() + 4);
    putBE32(out, out.size() - 4, crc);
    return out;
}

// The picture with its header's height changed (and the header's CRC made good).
Bytes withDeclaredHeight(Bytes png, std::uint32_t height) {
    putBE32(png, 20, height);
    putBE32(png, 29, static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17)));
    return png;
}

Bytes withChunkAfterHeader(const Bytes& png, const Bytes& extra) {
    Bytes out(png.begin(), png.begin() + 33);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

Bytes encoded(std::uint32_t width, std::uint32_t height, bool translucent) {
    Bytes out;
    EXPECT_TRUE(encodePNG(fixtures::makeBitmap(width, height,
                                               [&](std::uint32_t x, std::uint32_t y) -> fixtures::Pixel {
                                                   const auto v = static_cast<std::uint8_t>(x * 7 + y * 3);
                                                   return {v, static_cast<std::uint8_t>(x ^ y), 9,
                                                           static_cast<std::uint8_t>(translucent ? v : 255)};
                                               }),
                          out));
    return out;
}

Bytes layout(const fixtures::PngLayout& layout, std::size_t bytesPerPixel, std::uint32_t w, std::uint32_t h) {
    fixtures::Rows rows(h, std::vector<std::uint8_t>(w * bytesPerPixel));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < rows[y].size(); ++i) rows[y][i] = static_cast<std::uint8_t>((i + y) % 2);
    }
    return fixtures::writePNG(layout, w, h, rows);
}

TEST(PngCheck, KeepsEveryValidLayoutWholeAndEndsItAtIEND) {
    const Bytes text = chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    const struct {
        const char* name;
        Bytes png;
        std::uint32_t width, height;
    } cases[] = {
        {"own RGB", encoded(61, 37, false), 61, 37},
        {"own RGBA", encoded(61, 37, true), 61, 37},
        {"gray 1-bit", layout({.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1}, 1, 13, 5), 13, 5},
        {"RGB 16-bit interlaced", layout({.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .interlaced = true}, 6, 9, 11), 9, 11},
        {"palette with transparency",
         layout({.colorType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 8, .palette = {{1, 2, 3}, {4, 5, 6}}, .paletteAlpha = {0}}, 1, 7, 3), 7, 3},
        {"gamma and a transparent colour",
         layout({.colorType = PNG_COLOR_TYPE_RGB, .transparentColour = std::array<std::uint16_t, 3>{1, 1, 1}, .gamma = 2.2}, 3, 4, 4), 4, 4},
        {"a text chunk", withChunkAfterHeader(encoded(5, 5, false), text), 5, 5},
    };
    for (const auto& c : cases) {
        const auto checked = checkPNG(c.png);
        ASSERT_TRUE(checked) << c.name;
        EXPECT_EQ(checked->width, c.width) << c.name;
        EXPECT_EQ(checked->height, c.height) << c.name;
        EXPECT_EQ(checked->length, c.png.size()) << c.name;
    }
    // Bytes after IEND are not the picture's.
    Bytes trailing = encoded(8, 8, true);
    const std::size_t end = trailing.size();
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
    const auto checked = checkPNG(trailing);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->length, end);
}

TEST(PngCheck, RefusesEveryDamage) {
    const Bytes good = encoded(50, 40, true);
    const std::size_t pixelDataStart = 8 + 25 + 8;
    std::vector<std::pair<std::string, Bytes>> damaged = {
        {"empty", {}}, {"signature only", Bytes(good.begin(), good.begin() + 8)}, {"not a PNG", Bytes(5000, 0x42)}};
    for (std::size_t cut : {std::size_t{20}, pixelDataStart, pixelDataStart + 100, good.size() / 2, good.size() - 12}) {
        damaged.emplace_back("cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut));
    }
    Bytes badHeaderCrc = good;
    badHeaderCrc[8 + 8 + 12] ^= 1;
    damaged.emplace_back("header CRC", badHeaderCrc);
    Bytes badPixels = good;
    badPixels[pixelDataStart + 10] ^= 0x5A;
    damaged.emplace_back("pixel data", badPixels);
    damaged.emplace_back("ancillary CRC", withChunkAfterHeader(good, chunk("tEXt", {'a', 0, 'b'}, false)));
    damaged.emplace_back("rows missing", withDeclaredHeight(good, 41));
    damaged.emplace_back("rows too many", withDeclaredHeight(good, 39));
    Bytes noEnd(good.begin(), good.end() - 12);
    const Bytes secondIdat = chunk("IDAT", {0x78, 0x01});
    noEnd.insert(noEnd.end(), secondIdat.begin(), secondIdat.end());
    damaged.emplace_back("no IEND", noEnd);
    for (const auto& [what, png] : damaged) EXPECT_FALSE(checkPNG(png)) << what;
}

TEST(PngCheck, RefusesOversizedOrUnfillablePicturesBeforeInflating) {
    const struct {
        std::uint32_t width, height;
    } refused[] = {{70'000, 10}, {65'536, 1}, {20'000, 20'000}, {16'385, 16'384}, {0, 10}, {16'384, 16'384}, {600, 1}};
    for (const auto& size : refused) {
        LargestAllocation probe;
        EXPECT_FALSE(checkPNG(fixtures::pngHeaderOnly(size.width, size.height))) << size.width << "x" << size.height;
        EXPECT_LT(probe.bytes(), 1u << 20) << size.width << "x" << size.height;
    }
}

// The largest picture allowed, 1 GiB of pixels in about 1 MB: read whole in
// allocations of a row.
TEST(PngCheck, ReadsTheLargestPictureRowByRow) {
    const std::uint8_t colour[4] = {40, 90, 200, 255};
    const Bytes png = quillbin::testing::flatPng(16'384, 16'384, colour);
    ASSERT_FALSE(png.empty());
    ASSERT_LT(png.size(), 2u << 20);
    LargestAllocation probe;
    const auto checked = checkPNG(png);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->width, 16'384u);
    EXPECT_EQ(checked->height, 16'384u);
    EXPECT_EQ(checked->length, png.size());
    EXPECT_LT(probe.bytes(), 1u << 20);
}

}  // namespace

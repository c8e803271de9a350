// Pictures made small for thumbnails, and the TIFF made beside a PNG, both read
// a row at a time.
#include <gtest/gtest.h>
#include <png.h>

#include "allocation_probe.h"
#include "image/bitmap.h"
#include "image/convert.h"
#include "image/scaled_decode.h"
#include "image_fixtures.h"
#include "support/flat_png.h"

using namespace quillbin;
using namespace quillbin::image;
using fixtures::Pixel;

namespace {

Bytes pngOf(std::uint32_t width, std::uint32_t height, Pixel (*at)(std::uint32_t, std::uint32_t)) {
    Bytes png;
    EXPECT_TRUE(encodePNG(fixtures::makeBitmap(width, height, at), png));
    return png;
}

// Left half opaque red, right half transparent (whatever colour it stores).
Pixel halves(std::uint32_t x, std::uint32_t) { return x < 100 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 0}; }

TEST(ScaledDecode, AveragesEachAreaWeightedByAlphaAndKeepsTheShape) {
    const auto small = decodePNGScaled(pngOf(201, 100, halves), 96);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 96u);
    EXPECT_EQ(small->height, 48u);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = small->rgba.data() + (std::size_t{y} * small->width + x) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(10, 20), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(90, 20)[3], 0);
    // The column across the middle (source columns 99 and 100): half covered,
    // and only red lends colour.
    const Pixel edge = at(47, 5);
    EXPECT_EQ(edge[0], 255);
    EXPECT_EQ(edge[2], 0);
    EXPECT_EQ(edge[3], 128);
}

TEST(ScaledDecode, NeverEnlargesAndReadsEveryLayout) {
    const auto tiny = decodePNGScaled(pngOf(40, 20, halves), 96);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width, 40u);
    EXPECT_EQ(tiny->height, 20u);
    EXPECT_EQ(tiny->rgba, fixtures::makeBitmap(40, 20, halves).rgba);

    const std::uint32_t w = 300, h = 5;  // a long strip keeps at least one row
    const fixtures::Rows rows(h, std::vector<std::uint8_t>(w * 6, 0x80));
    const auto interlaced = decodePNGScaled(
        fixtures::writePNG({.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .interlaced = true}, w, h, rows), 96);
    ASSERT_TRUE(interlaced);
    EXPECT_EQ(interlaced->width, 96u);
    EXPECT_EQ(interlaced->height, 2u);
    EXPECT_EQ(interlaced->rgba[0], 0x80);
    EXPECT_EQ(interlaced->rgba[3], 255);

    Bytes cut = pngOf(200, 100, halves);
    EXPECT_FALSE(decodePNGScaled(Bytes(cut.begin(), cut.begin() + cut.size() / 2), 96));
    EXPECT_FALSE(decodePNGScaled(fixtures::pngHeaderOnly(16'384, 16'384), 96));
}

// A picture of 4100 x 4100 (67 MB of pixels): its thumbnail and its refused
// TIFF cost a row, not the picture.
TEST(ScaledDecode, LargePicturesCostARow) {
    const std::uint8_t colour[4] = {10, 20, 30, 255};
    const Bytes png = quillbin::testing::flatPng(4100, 4100, colour);
    ASSERT_FALSE(png.empty());
    LargestAllocation probe;
    const auto small = decodePNGScaled(png, 96);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 96u);
    EXPECT_EQ(small->rgba[1], 20);
    EXPECT_FALSE(convertPNGToTIFF(png)) << "an uncompressed TIFF would be as large as the pixels";
    EXPECT_LT(probe.bytes(), 1u << 20);
}

}  // namespace

/*
 * Tests PNG decoding to straight RGBA and encoding back, using pictures computed from pixel
 * coordinates so that the expected values need no stored files. Decoding is checked against
 * layouts written directly with libpng, and encoding by splitting the output into chunks and
 * inflating its image data. The encoder's exact bytes are pinned as well, so a change to its
 * settings fails here even if pictures still round-trip. Damaged, oversized and underfilled inputs
 * must be refused, the last two without a large allocation.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>

#include "allocation_probe.h"
#include "image/bitmap.h"
#include "image_fixtures.h"

using namespace quillbin;
using namespace quillbin::image;
using fixtures::Pixel;

namespace {

// Chunk types in order, and the whole zlib stream of the IDAT chunks.
struct PngParts {
    std::vector<std::string> chunks;
    // The 13 data bytes without length, type or CRC, so index 9 is the colour type.
    Bytes ihdr;
    Bytes idat;
};

// Walks the chunks from just after the 8-byte signature and stops when fewer than 12 bytes, the
// size of an empty chunk, remain. CRCs are not checked and lengths are used as read, so the input
// must be a well-formed PNG.
PngParts parts(const Bytes& png) {
    PngParts out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const auto data = png.begin() + at + 8;
        out.chunks.push_back(type);
        if (type == "IHDR") out.ihdr.assign(data, data + length);
        // IDAT boundaries carry no meaning in the zlib stream, so the pieces are joined before
        // inflating.
        if (type == "IDAT") out.idat.insert(out.idat.end(), data, data + length);
        at += 12 + length;
    }
    return out;
}

// Values wrap at 256. The translucent form has fully transparent pixels that still carry colour:
// at (0, 0) it gives 0, 255, 0 with alpha 0. A round trip therefore fails if colour is
// premultiplied or cleared under zero alpha.
Bitmap gradient(std::uint32_t width, std::uint32_t height, bool translucent) {
    return fixtures::makeBitmap(width, height, [&](std::uint32_t x, std::uint32_t y) -> Pixel {
        const auto v = static_cast<std::uint8_t>(x * 7 + y * 3);
        return {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(x ^ y),
                static_cast<std::uint8_t>(translucent ? (x * 37 + y) : 255)};
    });
}

TEST(PngDecode, ExpandsEveryStoredLayoutToStraightRGBA) {
    // At 5 pixels wide, rows of 1, 2 and 4-bit samples end partway through a byte, and at 3 high
    // some Adam7 passes are empty.
    constexpr std::uint32_t w = 5, h = 3;
    struct Case {
        const char* name;
        fixtures::PngLayout layout;
        // Returns the stored bytes of one pixel in the row format of the fixtures: one byte per
        // sample, or high byte then low byte at 16 bits.
        std::function<std::vector<std::uint8_t>(std::uint32_t, std::uint32_t)> samples;
        // Expected values for 16-bit layouts are the high byte alone. A gray sample of 0x0099 must
        // become 0, although rounding to the nearest 8-bit level would give 1.
        std::function<Pixel(std::uint32_t, std::uint32_t)> expected;
    };
    // Peaks at 4 * 50 + 2 * 20 = 240, so it does not wrap, and each pixel of the 5 x 3 picture has
    // its own level.
    const auto grey = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 50 + y * 20); };
    const std::vector<Case> cases = {
        {"gray 1-bit", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1},
         [](auto x, auto y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>((x + y) % 2)}; },
         [](auto x, auto y) -> Pixel { std::uint8_t v = (x + y) % 2 ? 255 : 0; return {v, v, v, 255}; }},
        {"gray 4-bit interlaced", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 4, .interlaced = true},
         [](auto x, auto y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>((x * 3 + y * 5) % 16)}; },
         [](auto x, auto y) -> Pixel { std::uint8_t v = (x * 3 + y * 5) % 16 * 17; return {v, v, v, 255}; }},
        {"gray 16-bit", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16},
         [&](auto x, auto y) { return std::vector<std::uint8_t>{grey(x, y), 0x99}; },
         [&](auto x, auto y) -> Pixel { return {grey(x, y), grey(x, y), grey(x, y), 255}; }},
        {"gray with alpha", {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .bitDepth = 8},
         [&](auto x, auto y) { return std::vector<std::uint8_t>{grey(x, y), static_cast<std::uint8_t>(y * 100)}; },
         [&](auto x, auto y) -> Pixel { return {grey(x, y), grey(x, y), grey(x, y), static_cast<std::uint8_t>(y * 100)}; }},
        {"gray with transparent level",
         {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 8, .transparentColour = std::array<std::uint16_t, 3>{70, 0, 0}},
         [&](auto x, auto y) { return std::vector<std::uint8_t>{grey(x, y)}; },
         [&](auto x, auto y) -> Pixel {
             // Level 70 occurs only at (1, 1), as 50 + 20, so exactly one pixel becomes
             // transparent, and it keeps its gray value.
             const std::uint8_t v = grey(x, y);
             return {v, v, v, static_cast<std::uint8_t>(v == 70 ? 0 : 255)};
         }},
        {"RGB with transparent colour and gamma",
         {.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .transparentColour = std::array<std::uint16_t, 3>{10, 10, 7}, .gamma = 1.0},
         [](auto x, auto y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7}; },
         [](auto x, auto y) -> Pixel {
             // The transparent colour 10, 10, 7 matches only (1, 1). Samples are expected
             // unchanged although the file states a gamma of 1.0, so the decoder must not apply
             // it.
             return {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7,
                     static_cast<std::uint8_t>(x == 1 && y == 1 ? 0 : 255)};
         }},
        {"RGB 16-bit interlaced", {.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .interlaced = true},
         [&](auto x, auto y) { return std::vector<std::uint8_t>{grey(x, y), 1, static_cast<std::uint8_t>(x), 2, 3, 0xFF}; },
         [&](auto x, auto y) -> Pixel { return {grey(x, y), static_cast<std::uint8_t>(x), 3, 255}; }},
        {"RGBA 16-bit", {.colorType = PNG_COLOR_TYPE_RGB_ALPHA, .bitDepth = 16},
         [&](auto x, auto y) { return std::vector<std::uint8_t>{1, 0xFF, grey(x, y), 0, 2, 0x80, static_cast<std::uint8_t>(y * 60), 0x7F}; },
         [&](auto x, auto y) -> Pixel { return {1, grey(x, y), 2, static_cast<std::uint8_t>(y * 60)}; }},
        {"RGBA interlaced", {.colorType = PNG_COLOR_TYPE_RGB_ALPHA, .bitDepth = 8, .interlaced = true},
         [&](auto x, auto y) { return std::vector<std::uint8_t>{grey(x, y), 9, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 90)}; },
         [&](auto x, auto y) -> Pixel { return {grey(x, y), 9, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 90)}; }},
        {"palette 2-bit with transparency",
         {.colorType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 2, .palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}},
          .paletteAlpha = {0, 128}},
         [](auto x, auto y) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>((x + y) % 4)}; },
         [](auto x, auto y) -> Pixel {
             // The file lists alpha for the first two entries only; palette entries beyond that
             // list are opaque.
             const Pixel colours[] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {9, 8, 7, 255}};
             return colours[(x + y) % 4];
         }},
    };
    for (const Case& c : cases) {
        fixtures::Rows rows(h);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const auto s = c.samples(x, y);
                // Appending pixel by pixel gives interleaved samples, whatever their number per
                // pixel.
                rows[y].insert(rows[y].end(), s.begin(), s.end());
            }
        }
        const auto decoded = decodePNG(fixtures::writePNG(c.layout, w, h, rows));
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->width, w) << c.name;
        EXPECT_EQ(decoded->height, h) << c.name;
        EXPECT_EQ(decoded->rgba, fixtures::makeBitmap(w, h, c.expected).rgba) << c.name;
    }
}

TEST(PngEncode, GivesTheSameBytesForTheSamePictureAndRoundTrips) {
    const Bitmap picture = gradient(61, 37, true);
    Bytes first;
    ASSERT_TRUE(encodePNG(picture, first));

    // Far longer than the result, so the encoder must also shorten the buffer, not just overwrite
    // its start.
    Bytes reused(100'000, 0xAB);  // leftovers in a reused buffer do not leak into the output
    ASSERT_TRUE(encodePNG(picture, reused));
    EXPECT_EQ(reused, first);
    // The bytes are this program's storage identity for a picture: they only
    // change with the encoder settings (or the zlib implementation).
    EXPECT_EQ(first.size(), 672u);
    // Catches a change in content that happens to keep the same length.
    EXPECT_EQ(crc32(0, first.data(), static_cast<uInt>(first.size())), 0x067AB2B7u);

    // The decoded picture needs 61 * 37 * 4 = 9,028 bytes, so this 65,536-byte buffer is large
    // enough to be reused. Its 1 x 1 size must be replaced by the decoded one.
    Bitmap lent{1, 1, std::vector<std::uint8_t>(1 << 16)};
    // Remembered before the move; finding the same address afterwards shows that the pixels were
    // written into the lent storage.
    const std::uint8_t* lentPixels = lent.rgba.data();
    const auto decoded = decodePNG(first, std::move(lent));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba.data(), lentPixels);
    EXPECT_EQ(decoded->width, picture.width);
    EXPECT_EQ(decoded->height, picture.height);
    EXPECT_EQ(decoded->rgba, picture.rgba);
}

TEST(PngEncode, WritesOnlyHeaderDataAndEndWithUpFilterAtLevelOne) {
    const Bitmap picture = gradient(40, 30, false);
    Bytes png;
    ASSERT_TRUE(encodePNG(picture, png));
    const PngParts p = parts(png);
    // The image data may be split over several IDAT chunks, so three is a minimum.
    ASSERT_GE(p.chunks.size(), 3u);
    EXPECT_EQ(p.chunks.front(), "IHDR");
    EXPECT_EQ(p.chunks.back(), "IEND");
    for (std::size_t i = 1; i + 1 < p.chunks.size(); ++i) EXPECT_EQ(p.chunks[i], "IDAT");
    // Width 40 and height 30 in big-endian order, depth 8, RGB, then compression, filter and
    // interlace methods of zero. RGB is expected because the picture is opaque.
    EXPECT_EQ(p.ihdr, (Bytes{0, 0, 0, 40, 0, 0, 0, 30, 8, PNG_COLOR_TYPE_RGB, 0, 0, 0}));

    ASSERT_GE(p.idat.size(), 2u);
    // The top two bits of the second zlib header byte hold the compression level class, where 0 is
    // the fastest.
    EXPECT_EQ(p.idat[1] >> 6, 0) << "zlib header names the fastest level";
    // Each of the 30 rows is a filter byte and 120 bytes of RGB: 3,630 in total, which the
    // inflated length must match exactly.
    Bytes filtered(30 * (1 + 40 * 3));
    uLongf length = filtered.size();
    ASSERT_EQ(uncompress(filtered.data(), &length, p.idat.data(), p.idat.size()), Z_OK);
    ASSERT_EQ(length, filtered.size());
    // Starts at row 1, since the first row has none above it to predict from; its filter type is
    // left open.
    for (std::size_t row = 1; row < 30; ++row) EXPECT_EQ(filtered[row * (1 + 40 * 3)], PNG_FILTER_VALUE_UP);
}

TEST(PngEncode, DropsAlphaOnlyWhenEveryPixelIsOpaque) {
    // Odd pixel counts and translucent pixels late in the picture exercise the
    // tail of the opacity scan.
    const struct {
        std::uint32_t width, height;
        // An index in row order. In the 7 x 3 picture 20 is the last pixel, and 1500 lies in the
        // middle of the 64 x 64 one.
        long translucentPixel;  // -1: none
        int colourType;
    } cases[] = {
        {7, 3, -1, PNG_COLOR_TYPE_RGB},     {7, 3, 20, PNG_COLOR_TYPE_RGB_ALPHA},
        {7, 3, 0, PNG_COLOR_TYPE_RGB_ALPHA}, {64, 64, 1500, PNG_COLOR_TYPE_RGB_ALPHA},
        {1, 1, -1, PNG_COLOR_TYPE_RGB},     {1, 1, 0, PNG_COLOR_TYPE_RGB_ALPHA},
    };
    for (const auto& c : cases) {
        Bitmap picture = gradient(c.width, c.height, false);
        // 254 is the smallest step below opaque. For pixel 20 this is byte 83, the last of the 84
        // in the picture.
        if (c.translucentPixel >= 0) picture.rgba[c.translucentPixel * 4 + 3] = 254;
        Bytes png;
        ASSERT_TRUE(encodePNG(picture, png));
        EXPECT_EQ(parts(png).ihdr.at(9), c.colourType) << c.width << "x" << c.height << " " << c.translucentPixel;
        const auto decoded = decodePNG(png);
        ASSERT_TRUE(decoded);
        // Also holds for files without alpha, where the decoder must supply 255.
        EXPECT_EQ(decoded->rgba, picture.rgba);
    }
}

TEST(PngEncode, RefusesInconsistentBitmaps) {
    // Filled beforehand so that the next check can show that a refusal clears old output.
    Bytes out{1, 2, 3};
    EXPECT_FALSE(encodePNG(Bitmap{0, 5, {}}, out));
    EXPECT_TRUE(out.empty());
    // A 2 x 2 picture needs 16 bytes, one more than given.
    EXPECT_FALSE(encodePNG(Bitmap{2, 2, std::vector<std::uint8_t>(15)}, out));
    // The buffer has the right size for 70,000 pixels, so the width alone causes the refusal.
    EXPECT_FALSE(encodePNG(Bitmap{70'000, 1, std::vector<std::uint8_t>(280'000)}, out));
}

TEST(PngDecode, RejectsDamagedData) {
    Bytes good;
    ASSERT_TRUE(encodePNG(gradient(50, 40, true), good));
    const std::size_t pixelDataStart = 8 + 25 + 8;
    // Nothing at all, half a signature, and a long run of bytes that has no signature.
    std::vector<Bytes> damaged = {{}, {0x89, 'P', 'N', 'G'}, Bytes(5000, 0x42)};
    for (std::size_t cut : {std::size_t{8}, std::size_t{20}, pixelDataStart, pixelDataStart + 100, good.size() / 2}) {
        damaged.emplace_back(good.begin(), good.begin() + cut);
    }
    Bytes badHeaderCrc = good;
    badHeaderCrc[8 + 8 + 12] ^= 1;  // last CRC byte of IHDR
    damaged.push_back(badHeaderCrc);
    Bytes badPixels = good;
    badPixels[pixelDataStart + 10] ^= 0x5A;
    damaged.push_back(badPixels);

    for (std::size_t i = 0; i < damaged.size(); ++i) EXPECT_FALSE(decodePNG(damaged[i])) << "case " << i;
    // An intact PNG must not be accepted by the TIFF decoder.
    EXPECT_FALSE(decodeTIFF(good));
}

TEST(PngDecode, RefusesOversizedOrEmptyPicturesBeforeAllocating) {
    // Covers each side being too long or zero, and pixel counts over the limit with both sides
    // acceptable: 16,385 x 16,384 exceeds 2^28 pixels by a single column.
    const struct {
        std::uint32_t width, height;
    } refused[] = {{70'000, 10}, {10, 70'000}, {65'536, 1}, {20'000, 20'000}, {16'385, 16'384}, {0, 10}, {10, 0}};
    for (const auto& size : refused) {
        // Built before the probe, so that its own allocations are not measured.
        const Bytes header = fixtures::pngHeaderOnly(size.width, size.height);
        LargestAllocation probe;
        EXPECT_FALSE(decodePNG(header)) << size.width << "x" << size.height;
        EXPECT_LT(probe.bytes(), 1u << 20) << size.width << "x" << size.height;
    }
}

// Deflate expands a byte to at most about a thousand: the pixel data must be
// able to hold what the header declares, or nothing is allocated for it.
TEST(PngDecode, RefusesPicturesItsDataCannotFillBeforeAllocating) {
    // These sizes pass the dimension limits, so the empty IDAT is the reason for refusal. The
    // smallest, 600 x 1, shows that the rule is not reserved for large pictures.
    for (const auto& [width, height] : {std::pair{16'384u, 16'384u}, {1000u, 1000u}, {600u, 1u}}) {
        const Bytes header = fixtures::pngHeaderOnly(width, height);
        LargestAllocation probe;
        EXPECT_FALSE(decodePNG(header)) << width << "x" << height;
        EXPECT_LT(probe.bytes(), 1u << 20) << width << "x" << height;
    }
    // A blank bilevel picture compresses near deflate's limit and still decodes.
    const std::uint32_t side = 2048;
    // One byte per sample here; libpng packs them eight to a byte when writing.
    const fixtures::Rows blankRows(side, std::vector<std::uint8_t>(side, 0));
    const Bytes blank = fixtures::writePNG({.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1}, side, side, blankRows);
    // Packed, the pixels take 2048 * 2048 / 8 = 524,288 bytes, so the file must stay under about
    // 1,049. This guards the test itself: a larger file would not show that the plausibility limit
    // leaves room for real pictures.
    ASSERT_LT(blank.size() * 500, std::size_t{side} * side / 8) << "not compressed near the limit";
    const auto decoded = decodePNG(blank);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, side);
    // Checks red and alpha of the very last pixel, which shows that decoding reached the end:
    // black and opaque.
    EXPECT_EQ((*decoded).rgba[decoded->rgba.size() - 4], 0);
    EXPECT_EQ((*decoded).rgba[decoded->rgba.size() - 1], 255);
    // The same picture cut short is refused.
    EXPECT_FALSE(decodePNG(Bytes(blank.begin(), blank.begin() + static_cast<std::ptrdiff_t>(blank.size() / 2))));
}

}  // namespace

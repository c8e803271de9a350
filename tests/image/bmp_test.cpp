// BMP files (what X11 programs offer as image/bmp) converted to the program's
// PNG form row by row: every layout read as the pixels it holds, damage and
// oversized pictures refused before anything is made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "image/bitmap.h"
#include "image/convert.h"
#include "image/picture_to_keep.h"
#include "image/png_check.h"

namespace quillbin::image {
namespace {

// Appends the low 16 bits, low byte first as BMP stores numbers: 0x1234 becomes 34 12.
void put16(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// As put16 with four bytes. Negative numbers arrive cast to unsigned, so a height of -2 is written
// as FE FF FF FF.
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Describes how a test file is laid out; the defaults give a plain 24-bit, bottom-up file with a
// 40-byte header. Tests name only the fields they change, and designated initialisers must follow
// the declaration order. Compression 0 is plain rows, 3 is colour fields given by masks, and 6 is
// fields with an alpha mask.
struct BmpLayout {
    std::uint32_t headerBytes = 40;  // 12, 40, 108 or 124
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks{};    // after a 40-byte header, or inside a larger one
    std::vector<std::uint32_t> palette{};  // 0x00RRGGBB
    bool topDown = false;
};

// A BMP file whose stored rows are `rows` (top row first, each padded here),
// written bottom-up unless the layout says otherwise.
Bytes writeBMP(const BmpLayout& layout, std::int32_t width, const std::vector<Bytes>& rows) {
    // The height comes from the number of rows, so header and data agree. The width has to be
    // passed in, because a row's byte count depends on the bit depth.
    const auto height = static_cast<std::int32_t>(rows.size());
    Bytes header;
    put32(header, layout.headerBytes);
    // The 12-byte core header has 16-bit sizes and no compression, mask or colour-count fields. A
    // reader takes the palette length from the bit count, so a 1-bit file here needs both of its
    // two entries.
    if (layout.headerBytes == 12) {
        put16(header, static_cast<std::uint32_t>(width));
        put16(header, static_cast<std::uint32_t>(height));
        put16(header, 1);
        put16(header, layout.bitCount);
    } else {
        put32(header, static_cast<std::uint32_t>(width));
        // A negative height is how the format marks rows stored top first.
        put32(header, static_cast<std::uint32_t>(layout.topDown ? -height : height));
        put16(header, 1);
        put16(header, layout.bitCount);
        put32(header, layout.compression);
        for (int i = 0; i < 3; ++i) put32(header, 0);  // image size, resolution
        put32(header, static_cast<std::uint32_t>(layout.palette.size()));
        put32(header, 0);
        // After a 40-byte header the masks are extra bytes that push the palette and pixels back.
        // Larger headers have room for four masks at offset 40, and the rest is filled with zeros
        // up to the declared size.
        if (layout.headerBytes == 40) {
            for (const auto mask : layout.masks) put32(header, mask);
        } else {
            for (std::size_t i = 0; i < 4; ++i) put32(header, i < layout.masks.size() ? layout.masks[i] : 0);
            header.resize(layout.headerBytes, 0);
        }
    }
    for (const auto colour : layout.palette) {
        // Written low byte first, 0x00RRGGBB comes out as blue, green, red, 0. Core header entries
        // have only three bytes, so the final zero is taken off again.
        put32(header, colour);
        if (layout.headerBytes == 12) header.pop_back();
    }
    Bytes pixels;
    // Rows are padded to a multiple of four bytes. Two 24-bit pixels are 48 bits: (48 + 31) / 32
    // is 2, times 4 is 8, so the six pixel bytes get two of padding.
    const std::size_t stride = (std::size_t(width) * layout.bitCount + 31) / 32 * 4;
    for (std::int32_t y = 0; y < height; ++y) {
        // For a bottom-up file the first row written is the last one given; with two rows, y = 0
        // takes rows[1].
        Bytes row = rows[static_cast<std::size_t>(layout.topDown ? y : height - 1 - y)];
        row.resize(stride, 0);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    Bytes file = {'B', 'M'};
    put32(file, static_cast<std::uint32_t>(14 + header.size() + pixels.size()));
    put32(file, 0);
    // Where the pixels start: the 14-byte file header plus everything in `header`, masks and
    // palette included. For a plain 24-bit file this is 54.
    put32(file, static_cast<std::uint32_t>(14 + header.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// The converted file's pixels, checked as any offered PNG is.
std::optional<Bitmap> converted(const Bytes& bmp) {
    // A refused file gives no bitmap. A PNG that fails the check is reported but still decoded, so
    // the caller's own comparisons run too.
    Bytes png;
    if (!convertBMPToPNG(bmp, png)) return std::nullopt;
    EXPECT_TRUE(checkPNG(png));
    return decodePNG(png);
}

TEST(BmpToPng, ReadsEveryLayoutAsTheStraightRGBAItHolds) {
    // Two rows of two pixels: red, green / blue, white (top first); half-clear
    // blue where the layout has alpha.
    struct Case {
        std::string name;
        BmpLayout layout;
        // Pixel bytes as the file stores them, top row first and without padding. In 5-5-5 red is
        // 0x7C00, stored as 00 7C, and its 31 must widen to 255. In the 4-bit case 0x2F holds
        // index 2, blue, then index 15, which lies past the three-colour palette. One-bit pixels
        // start at the highest bit, so 0100'0000 is black, then white.
        std::vector<Bytes> rows;
        // Four bytes per pixel, top row first, whichever way the file stores its rows.
        std::vector<std::uint8_t> rgba;
    } cases[] = {
        {"24-bit BGR, bottom-up",
         {},
         {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"24-bit BGR, top-down",
         {.topDown = true},
         {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"24-bit under the core header",
         {.headerBytes = 12},
         {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"32-bit BGRX: the fourth byte is not alpha",
         {.bitCount = 32},
         {{0, 0, 255, 0, 0, 255, 0, 7}, {255, 0, 0, 0, 255, 255, 255, 0}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"32-bit with an alpha mask (version 5 header)",
         {.headerBytes = 124, .bitCount = 32, .compression = 3,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
         {{0, 0, 255, 255, 0, 255, 0, 255}, {255, 0, 0, 128, 255, 255, 255, 255}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 255}},
        {"32-bit fields with alpha, every alpha 0: opaque",
         {.bitCount = 32, .compression = 6, .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
         {{0, 0, 255, 0, 0, 255, 0, 0}, {255, 0, 0, 0, 255, 255, 255, 0}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"16-bit 5-5-5",
         {.bitCount = 16},
         {{0x00, 0x7C, 0xE0, 0x03}, {0x1F, 0x00, 0xFF, 0x7F}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"16-bit 5-6-5 fields",
         {.bitCount = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}},
         {{0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"8-bit palette",
         {.bitCount = 8, .palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
         {{0, 1}, {2, 3}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"4-bit palette, an index past it is black",
         {.bitCount = 4, .palette = {0xFF0000, 0x00FF00, 0x0000FF}},
         {{0x01}, {0x2F}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}},
        {"1-bit palette under the core header",
         {.headerBytes = 12, .bitCount = 1, .palette = {0x000000, 0xFFFFFF}},
         {{0b0100'0000}, {0b1000'0000}},
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bitmap = converted(writeBMP(c.layout, 2, c.rows));
        // Must be fatal, since the lines below dereference the bitmap.
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, 2u);
        EXPECT_EQ(bitmap->height, 2u);
        EXPECT_EQ(std::vector<std::uint8_t>(bitmap->rgba.begin(), bitmap->rgba.end()), c.rgba);
    }
}

// The program's PNG form depends only on the pixels: a BMP and a PNG of one
// picture are one entry.
TEST(BmpToPng, GivesTheSameBytesAsThePictureEncodedDirectly) {
    // Every alpha is 255 because the 24-bit BMP made from it cannot carry any other. Three pixels
    // make a nine-byte row, so this also goes through row padding, which the reader has to skip.
    const Bitmap bitmap{3, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}};
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < 2; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < 3; ++x) {
            const std::uint8_t* p = bitmap.rgba.data() + (y * 3 + x) * 4;
            row.insert(row.end(), {p[2], p[1], p[0]});
        }
        rows.push_back(row);
    }
    Bytes fromBmp;
    ASSERT_TRUE(convertBMPToPNG(writeBMP({}, 3, rows), fromBmp));
    Bytes direct;
    ASSERT_TRUE(encodePNG(bitmap, direct));
    EXPECT_EQ(fromBmp, direct);
    Bytes buffer;
    // The same must hold one level up, where the BMP bytes go in as they were offered.
    const auto kept = pictureToKeep(writeBMP({}, 3, rows), buffer);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Bytes(kept->png.begin(), kept->png.end()), direct);
}

TEST(BmpToPng, RefusesDamagedAndUnsupportedFilesAndOversizedOnesBeforeAllocating) {
    // A valid 70-byte file: 14 bytes of file header, 40 of picture header and two 8-byte rows.
    // Most cases below damage one field of it. The offsets are 10 for the pixel position, 14
    // header size, 18 width, 22 height, 26 planes, 28 bit count and 30 compression.
    const Bytes good = writeBMP({}, 2, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
    // Overwrites bytes in a fresh copy and never changes the length, so `at` plus the number of
    // bytes must stay within the 70.
    auto changed = [&good](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    // As RGBA this would take about 17 GB, while the file has just 16 bytes of rows.
    const Bytes claimsHuge = changed(18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0});  // 65535 x 65535
    // Some values sit right on an edge. Pixel position 20 falls inside the headers, which end at
    // 54. The lowest height, 0x80000000, has no positive counterpart, so it cannot simply be
    // negated. The mask 0x00FF00FF has two separate runs of set bits.
    struct Case {
        std::string name;
        Bytes bmp;
    } cases[] = {
        {"empty", {}},
        {"not BM", changed(0, {'B', 'A'})},
        {"cut short in its rows", Bytes(good.begin(), good.end() - 1)},
        {"cut short in its header", Bytes(good.begin(), good.begin() + 30)},
        {"rows placed past the end", changed(10, {0xFF, 0xFF, 0, 0})},
        {"rows placed inside the header", changed(10, {20, 0, 0, 0})},
        {"a header size no version has", changed(14, {41, 0, 0, 0})},
        {"zero width", changed(18, {0, 0, 0, 0})},
        {"negative width", changed(18, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"zero height", changed(22, {0, 0, 0, 0})},
        {"the lowest height", changed(22, {0, 0, 0, 0x80})},
        {"two planes", changed(26, {2, 0})},
        {"run lengths", changed(30, {1, 0, 0, 0})},
        {"embedded PNG", changed(30, {5, 0, 0, 0})},
        {"bit count 7", changed(28, {7, 0})},
        {"over the limits", claimsHuge},
        {"fields with a mask of two runs",
         writeBMP({.bitCount = 32, .compression = 3, .masks = {0x00FF00FF, 0x0000FF00, 0x000000FF}}, 1, {{0, 0, 0, 0}})},
        {"16-bit fields with a 32-bit mask",
         writeBMP({.bitCount = 16, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}}, 1, {{0, 0}})},
        {"a palette longer than its bits allow",
         writeBMP({.bitCount = 1, .palette = {0, 1, 2}}, 1, {{0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png;
        // Built just before the call, so the buffers made for the cases are not counted. It must
        // still be alive when bytes() is compared with the 1 MiB bound.
        LargestAllocation probe;
        EXPECT_FALSE(convertBMPToPNG(c.bmp, png));
        // A refusal must not leave part of a PNG behind.
        EXPECT_TRUE(png.empty());
        EXPECT_LT(probe.bytes(), std::size_t{1} << 20);
    }
}

}  // namespace
}  // namespace quillbin::image

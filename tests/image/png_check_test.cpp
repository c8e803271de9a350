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

// Overwrites four bytes that must already exist, most significant first, and does not grow the
// buffer. A height of 41 is stored as 0, 0, 0, 41.
void putBE32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Lays out length, type, data and CRC in file order. The type must be four characters long, since
// the length field counts the data alone. Clearing goodCrc flips one bit of the CRC and leaves the
// rest of the chunk valid, so a refusal can only come from the checksum.
Bytes chunk(const std::string& type, const Bytes& data, bool goodCrc = true) {
    Bytes out(4);
    putBE32(out, 0, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the skip of four bytes. It is taken
    // before the buffer grows to hold it.
    auto crc = static_cast<std::uint32_t>(::crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4)));
    if (!goodCrc) crc ^= 1;
    out.resize(out.size() + 4);
    putBE32(out, out.size() - 4, crc);
    return out;
}

// The picture with its header's height changed (and the header's CRC made good).
Bytes withDeclaredHeight(Bytes png, std::uint32_t height) {
    // Signature (8 bytes) plus IHDR's length and type (8) put the width at 16 and the height at
    // 20. The CRC at 29 covers 17 bytes from offset 12: the type and the 13 data bytes.
    putBE32(png, 20, height);
    putBE32(png, 29, static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17)));
    return png;
}

// The split at 33 is the end of IHDR: 8 bytes of signature and a 25-byte chunk. The extra bytes go
// in as they are, so they must form a whole chunk with its own CRC.
Bytes withChunkAfterHeader(const Bytes& png, const Bytes& extra) {
    Bytes out(png.begin(), png.begin() + 33);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// Colour values wrap at 256. A translucent picture reuses the red value as alpha, while an opaque
// one has 255 throughout.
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

// Fills the rows with alternating 0 and 1 bytes. Those values are valid as 1-bit samples and as
// indexes into a two-entry palette, so one pattern serves the layouts below. For depths under 8
// bits bytesPerPixel is still 1, as the rows hold one byte per sample before packing.
Bytes layout(const fixtures::PngLayout& layout, std::size_t bytesPerPixel, std::uint32_t w, std::uint32_t h) {
    fixtures::Rows rows(h, std::vector<std::uint8_t>(w * bytesPerPixel));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < rows[y].size(); ++i) rows[y][i] = static_cast<std::uint8_t>((i + y) % 2);
    }
    return fixtures::writePNG(layout, w, h, rows);
}

// A PNG made by hand around `filtered` (the rows, each led by its filter
// byte), deflated whole, with `before` placed ahead of its image data.
Bytes handMade(std::uint32_t width, std::uint32_t height, std::uint8_t colorType, std::uint8_t bitDepth,
               bool interlaced, const Bytes& filtered, const Bytes& before = {}) {
    // Bytes 10 and 11, the compression and filter methods, stay zero, the one value PNG defines
    // for each.
    Bytes header(13);
    putBE32(header, 0, width);
    putBE32(header, 4, height);
    header[8] = bitDepth;
    header[9] = colorType;
    header[12] = interlaced ? 1 : 0;
    // compressBound gives the worst-case size; compress then replaces it with the real one, to
    // which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    Bytes deflated(size);
    EXPECT_EQ(compress(deflated.data(), &size, filtered.data(), static_cast<uLong>(filtered.size())), Z_OK);
    deflated.resize(size);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& part : {chunk("IHDR", header), before, chunk("IDAT", deflated), chunk("IEND", {})}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The same picture with its image data cut into IDAT chunks of `piece` bytes,
// and `between` placed after the first of them.
Bytes withImageDataIn(const Bytes& png, std::size_t piece, const Bytes& between = {}) {
    // The signature and IHDR are copied unchanged. The walk below collects only IDAT data, so
    // other chunks of the source are dropped, and IEND is written anew at the end.
    Bytes data, out(png.begin(), png.begin() + 33);
    for (std::size_t at = 33; at < png.size();) {
        const std::uint32_t length = static_cast<std::uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        const Bytes body(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT") {
            data.insert(data.end(), body.begin(), body.end());
        }
        // Length, type and CRC take 12 bytes around the data.
        at += 12 + length;
    }
    // Cuts fall anywhere in the zlib stream, even inside its header or checksum, and the last
    // piece may be shorter. A piece larger than the data gives a single IDAT.
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const Bytes part = chunk("IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                               data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + piece))));
        out.insert(out.end(), part.begin(), part.end());
        if (at == 0) out.insert(out.end(), between.begin(), between.end());
    }
    const Bytes end = chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

TEST(PngCheck, KeepsEveryValidLayoutWholeAndEndsItAtIEND) {
    const Bytes text = chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    // The 3 x 2 interlaced case holds four Adam7 rows, from passes 1, 4, 6 and 7. The first three
    // have one pixel each and the last has three, so at 2 bits each row is a filter byte and one
    // data byte: 8 bytes in all. Passes 2, 3 and 5 contribute nothing, not even a filter byte.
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
        {"image data in 7-byte chunks", withImageDataIn(encoded(30, 20, true), 7), 30, 20},
        // Adam7 passes without pixels have no rows: 1 x 1 holds only the first.
        {"1 x 1 interlaced", handMade(1, 1, 0, 8, true, {0, 7}), 1, 1},
        {"3 x 2 interlaced 2-bit", handMade(3, 2, 0, 2, true, {0, 0x40, 1, 0x40, 4, 0xC0, 2, 0x80}), 3, 2},
    };
    for (const auto& c : cases) {
        const auto checked = checkPNG(c.png);
        ASSERT_TRUE(checked) << c.name;
        EXPECT_EQ(checked->width, c.width) << c.name;
        EXPECT_EQ(checked->height, c.height) << c.name;
        // None of these inputs has bytes past IEND, so the reported length must be the whole
        // input.
        EXPECT_EQ(checked->length, c.png.size()) << c.name;
        EXPECT_TRUE(decodePNG(c.png)) << c.name << ": what is kept must decode";
    }
    // Bytes after IEND are not the picture's.
    Bytes trailing = encoded(8, 8, true);
    // Taken before the junk is added, so it marks the end of IEND.
    const std::size_t end = trailing.size();
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
    const auto checked = checkPNG(trailing);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->length, end);
}

TEST(PngCheck, RefusesEveryDamage) {
    const Bytes good = encoded(50, 40, true);
    const Bytes text = chunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    // Signature, the whole IHDR, then the length and type of the first IDAT: its data starts at
    // 41.
    const std::size_t pixelDataStart = 8 + 25 + 8;
    std::vector<std::pair<std::string, Bytes>> damaged = {
        {"empty", {}}, {"signature only", Bytes(good.begin(), good.begin() + 8)}, {"not a PNG", Bytes(5000, 0x42)}};
    // The cuts fall inside IHDR, just before the first data byte, inside the data twice, and
    // finally at the exact start of the 12-byte IEND, where the picture is complete but
    // unterminated.
    for (std::size_t cut : {std::size_t{20}, pixelDataStart, pixelDataStart + 100, good.size() / 2, good.size() - 12}) {
        damaged.emplace_back("cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut));
    }
    Bytes badHeaderCrc = good;
    badHeaderCrc[8 + 8 + 12] ^= 1;
    damaged.emplace_back("header CRC", badHeaderCrc);
    Bytes badPixels = good;
    // The chunk's CRC is left as it was, so it no longer matches the data.
    badPixels[pixelDataStart + 10] ^= 0x5A;
    damaged.emplace_back("pixel data", badPixels);
    damaged.emplace_back("ancillary CRC", withChunkAfterHeader(good, chunk("tEXt", {'a', 0, 'b'}, false)));
    // The data holds 40 rows and the header's CRC is valid, so these two differ from a good file
    // only in the row count, by one each way.
    damaged.emplace_back("rows missing", withDeclaredHeight(good, 41));
    damaged.emplace_back("rows too many", withDeclaredHeight(good, 39));
    Bytes noEnd(good.begin(), good.end() - 12);
    // Replaces IEND with another well-formed IDAT, so the file ends on a chunk boundary and only
    // the missing terminator and the surplus data are wrong.
    const Bytes secondIdat = chunk("IDAT", {0x78, 0x01});
    noEnd.insert(noEnd.end(), secondIdat.begin(), secondIdat.end());
    damaged.emplace_back("no IEND", noEnd);
    // Rows of a 2 x 2 gray picture, each a filter byte and two samples.
    damaged.emplace_back("filter type 5", handMade(2, 2, 0, 8, false, {0, 1, 2, 5, 3, 4}));
    // Two rows of three bytes make 6; these two cases supply 5 and 7.
    damaged.emplace_back("a byte short", handMade(2, 2, 0, 8, false, {0, 1, 2, 0, 3}));
    damaged.emplace_back("a byte over", handMade(2, 2, 0, 8, false, {0, 1, 2, 0, 3, 4, 0}));
    // Without interlacing the same picture needs two rows of 2 bytes, 4 in all, but 8 are given.
    damaged.emplace_back("the passes of a plain picture", handMade(3, 2, 0, 2, false, {0, 0x40, 1, 0x40, 4, 0xC0, 2, 0x80}));
    // PNG allows RGB only at 8 or 16 bits. The data has the right length for 12 bits per pixel, so
    // only the combination is invalid.
    damaged.emplace_back("RGB of 4 bits", handMade(1, 1, 2, 4, false, {0, 0x12, 0x30}));
    damaged.emplace_back("palette without PLTE", handMade(2, 1, 3, 8, false, {0, 0, 0}));
    damaged.emplace_back("PLTE in a gray picture", handMade(2, 1, 0, 8, false, {0, 0, 0}, chunk("PLTE", {1, 2, 3})));
    // The upper-case first letter marks a chunk as critical: a reader that does not know it may
    // not skip it.
    damaged.emplace_back("an unknown critical chunk", handMade(2, 1, 0, 8, false, {0, 0, 0}, chunk("ABCD", {})));
    damaged.emplace_back("a chunk name not of letters", handMade(2, 1, 0, 8, false, {0, 0, 0}, chunk("tE?t", {})));
    // IDAT chunks must follow one another directly, even when the chunk between them is valid by
    // itself.
    damaged.emplace_back("a chunk between image data", withImageDataIn(good, 100, text));
    Bytes checksum = handMade(2, 1, 0, 8, false, {0, 0, 0});
    // Counting back from the end: 12 bytes of IEND, 4 of the IDAT's CRC, 4 of the Adler-32 sum.
    const std::size_t adler = checksum.size() - 12 - 4 - 4;  // the last 4 bytes of the image data
    checksum[adler] ^= 1;
    // The chunk CRC is made good again from the type at 37 onwards, so only the zlib checksum can
    // reveal the change.
    putBE32(checksum, adler + 4, static_cast<std::uint32_t>(::crc32(0, checksum.data() + 37, static_cast<uInt>(adler + 4 - 37))));
    damaged.emplace_back("zlib checksum", checksum);
    // A piece of 1 MiB gathers the data into one IDAT at offset 33, which the fixed offsets below
    // rely on.
    Bytes afterEnd = withImageDataIn(good, 1 << 20);
    afterEnd.insert(afterEnd.end() - 16, 0);  // a byte after the zlib stream, inside its IDAT
    const std::uint32_t idatLength = static_cast<std::uint32_t>(afterEnd[33]) << 24 | afterEnd[34] << 16 | afterEnd[35] << 8 | afterEnd[36];
    putBE32(afterEnd, 33, idatLength + 1);
    // The stored CRC sits 16 bytes from the end, before IEND. It covers the 4 type bytes and the
    // data, now one byte longer, hence the 5.
    putBE32(afterEnd, afterEnd.size() - 16, static_cast<std::uint32_t>(::crc32(0, afterEnd.data() + 37, idatLength + 5)));
    damaged.emplace_back("data after the zlib stream", afterEnd);
    for (const auto& [what, png] : damaged) EXPECT_FALSE(checkPNG(png)) << what;
}

TEST(PngCheck, RefusesOversizedOrUnfillablePicturesBeforeInflating) {
    // 16,385 x 16,384 is just over the pixel limit, while 16,384 x 16,384 is within it and is
    // refused because its IDAT is empty. 600 x 1 shows that small pictures are held to the same
    // rule.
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
    // Created after the file is built, so that only the check is measured.
    LargestAllocation probe;
    const auto checked = checkPNG(png);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->width, 16'384u);
    EXPECT_EQ(checked->height, 16'384u);
    EXPECT_EQ(checked->length, png.size());
    // A row of 16,384 RGBA pixels is 64 KiB, well under this bound, whereas holding the picture
    // would take 1 GiB.
    EXPECT_LT(probe.bytes(), 1u << 20);
}

}  // namespace

/*
 * Makes the picture files that image tests feed to the decoders. Ordinary layouts are written by
 * libpng and libtiff themselves, PNG into a memory stream and TIFF through a temporary file that
 * is read back and deleted. Files that only claim a size are put together byte by byte, so a few
 * bytes can declare a huge picture. Writing failures are reported as GoogleTest expectations, so
 * these functions belong inside a running test.
 */
#include "image_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fixtures {
namespace {

// libpng longjmps on error: only plain data lives in this frame.
bool writePngTo(FILE* stream, const PngLayout& layout, std::uint32_t width, std::uint32_t height, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a libpng call below jumps back here with a non-zero result; the structs are then
    // freed and the caller sees false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, stream);
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette may have at most 256 colours, the size of this array.
    png_color palette[256];
    const int colours = static_cast<int>(layout.palette.size());
    for (int i = 0; i < colours; ++i) palette[i] = {layout.palette[i][0], layout.palette[i][1], layout.palette[i][2]};
    if (colours > 0) png_set_PLTE(png, info, palette, colours);
    // There may be fewer alpha values than colours; PNG treats the remaining entries as opaque.
    if (!layout.paletteAlpha.empty()) {
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    }
    if (layout.transparentColour) {
        const auto& c = *layout.transparentColour;
        // The first component is given twice, as red and as grey, so one form serves both RGB and
        // greyscale layouts.
        png_color_16 colour{0, c[0], c[1], c[2], c[0]};
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (layout.gamma) png_set_gAMA(png, info, *layout.gamma);
    png_write_info(png, info);
    // Below 8 bits the rows hold one sample per byte and libpng packs them. This has to be set
    // after the header is written and before any row.
    if (layout.bitDepth < 8) png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Unique across the test processes ctest runs side by side, not only within one.
std::string temporaryPath() {
    static int counter = 0;
    return testing::TempDir() + "quillbin-image-fixture-" + std::to_string(::getpid()) + "-" +
           std::to_string(++counter) + ".tif";
}

// Highest byte first, as PNG stores numbers: 258 becomes 00 00 01 02.
void appendBE32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data, which is why the type's position is remembered. `type` must have at least
// four characters.
void appendChunk(Bytes& out, const char* type, const Bytes& data) {
    appendBE32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBE32(out, static_cast<std::uint32_t>(
                        crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

}  // namespace

// Calls `at` once for each pixel, left to right and then down, and appends its bytes in that
// order.
Bitmap makeBitmap(std::uint32_t width, std::uint32_t height, const std::function<Pixel(std::uint32_t, std::uint32_t)>& at) {
    Bitmap bitmap{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Pixel p = at(x, y);
            bitmap.rgba.append(p.data(), p.data() + p.size());
        }
    }
    return bitmap;
}

Bytes writePNG(const PngLayout& layout, std::uint32_t width, std::uint32_t height, const Rows& rows) {
    std::vector<png_bytep> pointers;
    // libpng's signature wants non-const pointers. They point into `rows`, which needs one entry
    // for each of the `height` rows.
    for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    const bool written = writePngTo(stream, layout, width, height, pointers.data());
    // The buffer and its size are only final once the stream is closed, so the copy comes after
    // this. The memory belongs to the caller and is released with free.
    std::fclose(stream);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    EXPECT_TRUE(written);
    return bytes;
}

// `samples` is always interleaved, pixel after pixel, even when the file is to be planar; the
// loops below rearrange it. If the file cannot be opened the result is empty.
Bytes writeTIFF(const TiffLayout& layout, std::uint32_t width, std::uint32_t height,
                const std::vector<std::uint8_t>& samples) {
    const std::string path = temporaryPath();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return {};
    // Works for whole-byte samples only: 8 bits give 1 and 16 give 2. One-bit pictures have their
    // own writer below.
    const std::size_t sampleBytes = layout.bitsPerSample / 8;
    const std::size_t pixelBytes = sampleBytes * layout.samplesPerPixel;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (!layout.extraSamples.empty()) {
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(layout.extraSamples.size()),
                     layout.extraSamples.data());
    }
    if (!layout.palette.empty()) {
        // libtiff reads a full table for the bit depth, 256 entries at 8 bits, so colours not
        // given stay zero.
        std::vector<std::uint16_t> red(256), green(256), blue(256);
        for (std::size_t i = 0; i < layout.palette.size(); ++i) {
            red[i] = layout.palette[i][0];
            green[i] = layout.palette[i][1];
            blue[i] = layout.palette[i][2];
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    bool written = true;
    if (layout.tiled) {
        constexpr std::uint32_t kTile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, kTile);
        std::vector<std::uint8_t> tile(kTile * kTile * pixelBytes);
        for (std::uint32_t ty = 0; ty < height; ty += kTile) {
            for (std::uint32_t tx = 0; tx < width; tx += kTile) {
                // Tiles at the right and bottom edges are only partly covered. Clearing keeps the
                // previous tile's pixels out: with a width of 20, the second tile has four real
                // columns and twelve of zeros.
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = ty; y < std::min(height, ty + kTile); ++y) {
                    for (std::uint32_t x = tx; x < std::min(width, tx + kTile); ++x) {
                        // The source steps by the picture's width, the target by the tile's. Pixel
                        // (18, 1) lands in the tile starting at x = 16, at slot 1 * 16 + 2 = 18.
                        std::copy_n(&samples[(y * width + x) * pixelBytes], pixelBytes,
                                    &tile[((y - ty) * kTile + (x - tx)) * pixelBytes]);
                    }
                }
                written = written && TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) >= 0;
            }
        }
    } else {
        // Two rows per strip, so a picture taller than that is spread over several strips.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
        // A planar file takes all rows of one sample before the next sample begins; otherwise
        // there is a single pass with whole pixels.
        const std::size_t planes = layout.planar ? layout.samplesPerPixel : 1;
        const std::size_t perPlane = layout.planar ? sampleBytes : pixelBytes;
        std::vector<std::uint8_t> row(width * perPlane);
        for (std::size_t plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    // For planar 16-bit RGB, plane 1 copies two bytes from offset 2 of each
                    // six-byte pixel.
                    std::copy_n(&samples[(y * width + x) * pixelBytes + plane * sampleBytes], perPlane,
                                &row[x * perPlane]);
                }
                written = written && TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane)) == 1;
            }
        }
    }
    // Closing writes out what libtiff still holds, the directory included, so the file can only be
    // read back after this.
    TIFFClose(tiff);
    EXPECT_TRUE(written);
    Bytes bytes = readFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Makes a picture with large dimensions but a small file: rows of zero bits compress to very
// little. Zero means white in this photometric form.
Bytes writeBlankBilevelTIFF(std::uint32_t width, std::uint32_t height) {
    const std::string path = temporaryPath();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // One bit per pixel, rounded up to whole bytes: a width of 10 needs 2.
    std::vector<std::uint8_t> row((width + 7) / 8, 0);
    bool written = true;
    for (std::uint32_t y = 0; y < height && written; ++y) written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    TIFFClose(tiff);
    EXPECT_TRUE(written);
    Bytes bytes = readFile(path);
    std::remove(path.c_str());
    return bytes;
}

// The signature, chunk order and checksums are correct, so a reader gets as far as the declared
// size, but the IDAT chunk is empty and there are no pixels.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBE32(header, width);
    appendBE32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", {});
    appendChunk(out, "IEND", {});
    return out;
}

// Writes a one-strip TIFF by hand. The strip goes in unchanged and is not compared with the
// declared size, so the two may disagree as a test needs.
Bytes tiffDeclaring(std::uint32_t width, std::uint32_t height, std::uint16_t samplesPerPixel,
                    std::uint16_t bitsPerSample, std::uint16_t compression, const Bytes& strip) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    const std::uint16_t photometric = samplesPerPixel >= 3 ? 2 : 1;  // RGB, or black is zero
    // TIFF wants the entries in ascending tag order. Type 3 is a 16-bit value and type 4 a 32-bit
    // one.
    const std::vector<Entry> entries = {
        {256, 4, width},           {257, 4, height},           {258, 3, bitsPerSample}, {259, 3, compression},
        {262, 3, photometric},     {273, 4, 0 /* offset */},   {277, 3, samplesPerPixel},
        {278, 4, height},          {279, 4, static_cast<std::uint32_t>(strip.size())},
    };
    // The strip follows the 8-byte header, the 2-byte entry count, nine entries of 12 bytes and
    // the 4-byte link to a next directory, so it starts at 122.
    const std::uint32_t dataOffset = 8 + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto le = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& e : entries) {
        le(e.tag, 2);
        le(e.type, 2);
        le(1, 4);
        const std::uint32_t value = e.tag == 273 ? dataOffset : e.value;
        le(value, e.type == 3 ? 2 : 4);
        // The value field is four bytes wide, so a 16-bit value is followed by two bytes of
        // padding.
        if (e.type == 3) le(0, 2);
    }
    // A link of zero says that there is no further directory.
    le(0, 4);
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// A file that cannot be opened gives empty bytes, not an error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fixtures

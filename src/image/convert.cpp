/*
 * Converts pictures between formats by passing them through a row at a time. On the way to PNG,
 * opacity is settled first, then the rows are written, and the size is returned only once the
 * writer has finished. Running out of memory is reported as an empty result, like any other
 * failure.
 */
#include "image/convert.h"

#include <new>
#include <vector>

#include "image/bmp_rows.h"
#include "image/opacity.h"
#include "image/png_row_writer.h"
#include "image/png_rows.h"
#include "image/tiff_encode.h"
#include "image/tiff_rows.h"

namespace quillbin::image {
namespace {

// Whether every pixel is opaque decides the colour type in the file's header,
// so a layout with alpha is read twice: once to look, once to write.
std::optional<PixelCount> tiffToPNG(ByteView tiff, Bytes& out) {
    auto rows = TiffRows::open(tiff);
    if (rows == nullptr) return std::nullopt;
    const PixelCount size{rows->width(), rows->height()};
    std::vector<std::uint8_t> row(std::size_t{size.width} * 4);
    bool opaque = true;
    if (rows->mayBeTranslucent()) {
        // One row that is not opaque settles the question, so the look ends there.
        for (std::uint32_t y = 0; y < size.height && opaque; ++y) {
            if (!rows->readRow(row.data())) return std::nullopt;
            opaque = everyPixelOpaque(row.data(), row.size());
        }
        // readRow() takes no row number here and moves forward, so the second pass needs a fresh
        // reader. BmpRows is asked by row number and needs none.
        rows = TiffRows::open(tiff);
        if (rows == nullptr) return std::nullopt;
    }
    PngRowWriter writer(out, size.width, size.height, opaque);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        if (!rows->readRow(row.data()) || !writer.writeRow(row.data())) return std::nullopt;
    }
    if (!writer.finish()) return std::nullopt;
    return size;
}

// A BMP with an alpha channel whose every pixel has alpha 0 is one whose writer
// never set it (as viewers take it): such a picture is opaque.
std::optional<PixelCount> bmpToPNG(ByteView bmp, Bytes& out) {
    const auto rows = BmpRows::open(bmp);
    if (!rows) return std::nullopt;
    const PixelCount size{rows->width(), rows->height()};
    std::vector<std::uint8_t> row(std::size_t{size.width} * 4);
    bool opaque = true;
    bool alphaUnset = false;
    if (rows->mayBeTranslucent()) {
        bool allZero = true;
        // Goes on while either answer is open. A row with alpha 0 rules out opaque, but only a
        // later nonzero alpha rules out allZero; once both are false the rest cannot change the
        // result.
        for (std::uint32_t y = 0; y < size.height && (opaque || allZero); ++y) {
            rows->readRow(y, row.data());
            opaque = opaque && everyPixelOpaque(row.data(), row.size());
            for (std::size_t i = 3; i < row.size() && allZero; i += 4) allZero = row[i] == 0;
        }
        alphaUnset = allZero;
        opaque = opaque || allZero;
    }
    PngRowWriter writer(out, size.width, size.height, opaque);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        rows->readRow(y, row.data());
        if (alphaUnset) {
            // Brings the pixels in line with the opaque flag the writer was given.
            for (std::size_t i = 3; i < row.size(); i += 4) row[i] = 255;
        }
        if (!writer.writeRow(row.data())) return std::nullopt;
    }
    if (!writer.finish()) return std::nullopt;
    return size;
}

// Wraps both conversions to PNG so that a failed one leaves `out` empty, not holding part of a
// file. `in` must not be a view of `out`, which is cleared before the input is read.
template <typename Convert>
std::optional<PixelCount> convertInto(ByteView in, Bytes& out, Convert convert) {
    out.clear();
    std::optional<PixelCount> converted;
    try {
        converted = convert(in, out);
    } catch (const std::bad_alloc&) {
    }
    if (!converted) out.clear();
    return converted;
}

}  // namespace

std::optional<PixelCount> convertBMPToPNG(ByteView bmp, Bytes& out) { return convertInto(bmp, out, bmpToPNG); }

std::optional<PixelCount> convertTIFFToPNG(ByteView tiff, Bytes& out) { return convertInto(tiff, out, tiffToPNG); }

std::optional<Bytes> convertPNGToTIFF(ByteView png) {
    try {
        const auto rows = PngRows::open(png);
        // Multiplied in 64 bits: 40,000 by 40,000 pixels take 6.4 billion bytes, more than 32 bits
        // hold. An oversized picture is turned away before encoding starts.
        if (rows == nullptr || std::uint64_t{rows->width()} * rows->height() * 4 > kMaxTIFFBytes) return std::nullopt;
        return encodeTIFFRows(rows->width(), rows->height(), [&](std::uint8_t* row) { return rows->readRow(row); });
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace quillbin::image

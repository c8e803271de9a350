/*
 * Writes a TIFF into memory from rows pulled one at a time. The tags go first, then rows are
 * gathered into strips and handed to libtiff, which writes through TiffMemoryFile. The finished
 * bytes are moved out only once the libtiff handle is closed. A failure at any step gives up the
 * whole file.
 */
#include "image/tiff_encode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include "image/bitmap.h"
#include "image/limits.h"
#include "image/tiff_memory_file.h"
#include "image/tiff_options.h"

namespace quillbin::image {
namespace {

bool writeDirectoryAndPixels(TIFF* tiff, std::uint32_t width, std::uint32_t height,
                             const std::function<bool(std::uint8_t*)>& nextRow) {
    // Marks the fourth sample as straight alpha; without it plainRGBLayout would read the file
    // back as premultiplied and change translucent colours.
    const std::uint16_t extraSample = EXTRASAMPLE_UNASSALPHA;
    const bool tagsSet = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) &&
                         TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
                         TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
                         TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
                         TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extraSample) &&
                         TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                         TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                         TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
                         TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!tagsSet) return false;
    // Zero asks libtiff for its default, which depends on the row size, so the tags above must be
    // set first. The clamp keeps a strip no taller than the picture.
    const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(TIFFDefaultStripSize(tiff, 0), 1, height);
    if (!TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip)) return false;

    const std::size_t stride = std::size_t{width} * 4;
    std::vector<std::uint8_t> strip;  // libtiff may alter the buffer it is given
    // The last strip may be short: 10 rows at 4 per strip are written as 4, 4 and 2.
    for (std::uint32_t row = 0, index = 0; row < height; row += rowsPerStrip, ++index) {
        const std::size_t rows = std::min(rowsPerStrip, height - row);
        strip.resize(rows * stride);
        for (std::size_t r = 0; r < rows; ++r) {
            if (!nextRow(strip.data() + r * stride)) return false;
        }
        if (TIFFWriteEncodedStrip(tiff, index, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) return false;
    }
    // Flushed here because TIFFClose returns nothing, so a failed write of the directory would go
    // unnoticed.
    return TIFFFlush(tiff) == 1;
}

}  // namespace

std::optional<Bytes> encodeTIFFRows(std::uint32_t width, std::uint32_t height,
                                    const std::function<bool(std::uint8_t*)>& nextRow) {
    if (!sizeAllowed(width, height)) return std::nullopt;
    const std::uint64_t pixelBytes = std::uint64_t{width} * height * 4;
    try {
        // Room for the pixels plus 4096 bytes for header and directory, so the buffer rarely has
        // to grow and copy.
        detail::TiffMemoryFile file(pixelBytes + 4096);
        const detail::TiffOptions options = detail::quietTiffOptions(pixelBytes);
        if (options == nullptr) return std::nullopt;
        {
            // This scope closes the handle before the bytes are taken, as libtiff may still write
            // through `file` until then.
            const detail::TiffHandle tiff = file.open("quillbin", "w", options.get());
            if (tiff == nullptr || !writeDirectoryAndPixels(tiff.get(), width, height, nextRow)) return std::nullopt;
        }
        return std::move(file.written());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) {
    if (!sizeAllowed(bitmap)) return std::nullopt;
    const std::size_t stride = std::size_t{bitmap.width} * 4;
    std::size_t next = 0;
    // Relies on being called once per row, top first: `next` is the only record of the position.
    return encodeTIFFRows(bitmap.width, bitmap.height, [&](std::uint8_t* row) {
        std::memcpy(row, bitmap.rgba.data() + next * stride, stride);
        ++next;
        return true;
    });
}

}  // namespace quillbin::image

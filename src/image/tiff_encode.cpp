#include <algorithm>
#include <new>

#include <tiffio.h>

#include "image/bitmap.h"
#include "image/limits.h"
#include "image/tiff_memory_file.h"
#include "image/tiff_options.h"

namespace quillbin::image {
namespace {

bool writeDirectoryAndPixels(TIFF* tiff, const Bitmap& bitmap) {
    const std::uint16_t extraSample = EXTRASAMPLE_UNASSALPHA;
    const bool tagsSet = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bitmap.width) &&
                         TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bitmap.height) &&
                         TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
                         TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
                         TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extraSample) &&
                         TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                         TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                         TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
                         TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!tagsSet) return false;
    const std::uint32_t rowsPerStrip = std::clamp<std::uint32_t>(TIFFDefaultStripSize(tiff, 0), 1, bitmap.height);
    if (!TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip)) return false;

    const std::size_t stride = std::size_t{bitmap.width} * 4;
    std::vector<std::uint8_t> strip;  // libtiff may alter the buffer it is given
    for (std::uint32_t row = 0, index = 0; row < bitmap.height; row += rowsPerStrip, ++index) {
        const std::size_t rows = std::min(rowsPerStrip, bitmap.height - row);
        const auto* first = bitmap.rgba.data() + row * stride;
        strip.assign(first, first + rows * stride);
        if (TIFFWriteEncodedStrip(tiff, index, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) return false;
    }
    return TIFFFlush(tiff) == 1;
}

}  // namespace

std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) {
    if (!sizeAllowed(bitmap)) return std::nullopt;
    try {
        detail::TiffMemoryFile file(bitmap.rgba.size() + 4096);
        const detail::TiffOptions options = detail::quietTiffOptions(bitmap.rgba.size());
        if (options == nullptr) return std::nullopt;
        {
            const detail::TiffHandle tiff = file.open("quillbin", "w", options.get());
            if (tiff == nullptr || !writeDirectoryAndPixels(tiff.get(), bitmap)) return std::nullopt;
        }
        return std::move(file.written());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace quillbin::image

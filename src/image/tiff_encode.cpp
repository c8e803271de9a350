#include <algorithm>
#include <cstring>
#include <new>

#include <tiffio.h>

#include "image/bitmap.h"
#include "image/limits.h"
#include "image/tiff_options.h"

namespace quillbin::image {
namespace {

// A seekable file in memory that grows as libtiff writes (it seeks back to
// patch offsets once the directory is written).
struct GrowingFile {
    Bytes bytes;
    std::uint64_t position = 0;
};

GrowingFile& fileOf(thandle_t handle) { return *static_cast<GrowingFile*>(handle); }

tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size) {
    GrowingFile& file = fileOf(handle);
    if (size < 0) return -1;
    const std::uint64_t end = file.position + static_cast<std::uint64_t>(size);
    try {
        if (end > file.bytes.size()) file.bytes.resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(file.bytes.data() + file.position, data, static_cast<std::size_t>(size));
    file.position = end;
    return size;
}

tmsize_t readProc(thandle_t handle, void* data, tmsize_t size) {
    GrowingFile& file = fileOf(handle);
    if (size < 0 || file.position >= file.bytes.size()) return 0;
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.bytes.size() - file.position);
    std::memcpy(data, file.bytes.data() + file.position, count);
    file.position += count;
    return static_cast<tmsize_t>(count);
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    GrowingFile& file = fileOf(handle);
    if (whence == SEEK_CUR) offset += file.position;
    if (whence == SEEK_END) offset += file.bytes.size();
    file.position = offset;
    return offset;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return fileOf(handle).bytes.size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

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
        GrowingFile file;
        file.bytes.reserve(bitmap.rgba.size() + 4096);
        const detail::TiffOptions options = detail::quietTiffOptions();
        if (options == nullptr) return std::nullopt;
        {
            const detail::TiffHandle tiff(TIFFClientOpenExt("quillbin", "w", &file, readProc, writeProc, seekProc,
                                                            closeProc, sizeProc, mapProc, unmapProc, options.get()));
            if (tiff == nullptr || !writeDirectoryAndPixels(tiff.get(), bitmap)) return std::nullopt;
        }
        return std::move(file.bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace quillbin::image

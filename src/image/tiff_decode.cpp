#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include <tiffio.h>

#include "image/bitmap.h"
#include "image/limits.h"
#include "image/tiff_data_bound.h"
#include "image/tiff_memory_file.h"
#include "image/tiff_options.h"

namespace quillbin::image {
namespace {

// Straight alpha from premultiplied: the inverse of c * a / 255, rounded.
void unpremultiply(std::uint8_t* pixel) {
    const unsigned alpha = pixel[3];
    if (alpha == 0 || alpha == 255) return;
    for (int channel = 0; channel < 3; ++channel) {
        pixel[channel] = static_cast<std::uint8_t>(std::min(255u, (pixel[channel] * 255u + alpha / 2) / alpha));
    }
}

template <typename T>
T fieldOr(TIFF* tiff, ttag_t tag, T fallback) {
    T value{};
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

enum class Alpha { none, straight, premultiplied };

// 8-bit RGB or RGBA in strips, top row first: the layout this program and most
// others write. Read sample by sample, so unassociated alpha stays exact (the
// RGBA interface premultiplies it, losing colour in translucent pixels).
std::optional<Alpha> plainRGBLayout(TIFF* tiff) {
    const auto samples = fieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 0);
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    if (TIFFIsTiled(tiff) || fieldOr<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) != PHOTOMETRIC_RGB ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 0) != 8 ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, 0) != PLANARCONFIG_CONTIG ||
        fieldOr<std::uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT) {
        return std::nullopt;
    }
    if (samples == 3 && extraCount == 0) return Alpha::none;
    if (samples != 4 || extraCount > 1) return std::nullopt;
    // Like libtiff's RGBA interface, a fourth sample not marked unassociated
    // (associated, unspecified or unlabelled) is taken as premultiplied alpha.
    const bool unassociated = extraCount == 1 && extraKinds != nullptr && extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
    return unassociated ? Alpha::straight : Alpha::premultiplied;
}

bool readPlainRGB(TIFF* tiff, Alpha alpha, Bitmap& bitmap) {
    const std::size_t samples = alpha == Alpha::none ? 3 : 4;
    if (TIFFScanlineSize64(tiff) != bitmap.width * samples) return false;
    std::vector<std::uint8_t> line(bitmap.width * samples);
    std::uint8_t* out = bitmap.rgba.data();
    for (std::uint32_t row = 0; row < bitmap.height; ++row) {
        if (TIFFReadScanline(tiff, line.data(), row, 0) != 1) return false;
        if (alpha == Alpha::none) {
            for (std::size_t x = 0; x < bitmap.width; ++x, out += 4) {
                std::memcpy(out, &line[x * 3], 3);
                out[3] = 0xFF;
            }
        } else {
            std::memcpy(out, line.data(), line.size());
            if (alpha == Alpha::premultiplied) {
                for (std::size_t x = 0; x < bitmap.width; ++x) unpremultiply(out + x * 4);
            }
            out += line.size();
        }
    }
    return true;
}

// Every other layout libtiff understands (palette, grey, 16-bit, CMYK, YCbCr,
// tiles, planes, other orientations) through its RGBA interface. That hands out
// alpha as stored, except that it premultiplies unassociated alpha of RGB
// pictures; everything premultiplied is made straight again here.
bool readThroughRGBA(TIFF* tiff, Bitmap& bitmap) {
    auto* raster = reinterpret_cast<std::uint32_t*>(bitmap.rgba.data());
    if (TIFFReadRGBAImageOriented(tiff, bitmap.width, bitmap.height, raster, ORIENTATION_TOPLEFT, 1) != 1) {
        return false;
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const bool storedStraight = extraCount > 0 && extraKinds != nullptr && extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
    const bool straight = storedStraight && fieldOr<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) != PHOTOMETRIC_RGB;

    const std::size_t pixels = std::size_t{bitmap.width} * bitmap.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* pixel = bitmap.rgba.data() + i * 4;
        if constexpr (std::endian::native != std::endian::little) {
            const std::uint32_t packed = raster[i];
            pixel[0] = static_cast<std::uint8_t>(TIFFGetR(packed));
            pixel[1] = static_cast<std::uint8_t>(TIFFGetG(packed));
            pixel[2] = static_cast<std::uint8_t>(TIFFGetB(packed));
            pixel[3] = static_cast<std::uint8_t>(TIFFGetA(packed));
        }
        if (!straight) unpremultiply(pixel);
    }
    return true;
}

}  // namespace

std::optional<Bitmap> decodeTIFF(ByteView data, Bitmap reuse) {
    try {
        detail::TiffMemoryFile file(data);
        const detail::TiffOptions options = detail::quietTiffOptions(data.size());
        if (options == nullptr) return std::nullopt;
        // "m": read through the file, never map the caller's bytes.
        const detail::TiffHandle tiff = file.open("clipboard", "rm", options.get());
        if (tiff == nullptr) return std::nullopt;

        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
            TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || !sizeAllowed(width, height) ||
            !detail::dataCanHoldPicture(tiff.get(), data.size())) {
            return std::nullopt;
        }
        Bitmap bitmap{width, height, std::move(reuse.rgba)};
        bitmap.rgba.resize(std::size_t{width} * height * 4);
        const std::optional<Alpha> plain = plainRGBLayout(tiff.get());
        const bool read = plain ? readPlainRGB(tiff.get(), *plain, bitmap) : readThroughRGBA(tiff.get(), bitmap);
        if (!read) return std::nullopt;
        return bitmap;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace quillbin::image

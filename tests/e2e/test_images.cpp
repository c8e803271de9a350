/*
 * Generates a predictable RGBA picture and saves it through libpng or libtiff. Both writers expect
 * tightly packed rows, so the buffer must hold width * height * 4 bytes.
 */
#include "test_images.h"

#include <png.h>
#include <tiffio.h>

namespace quillbin::e2e {

std::vector<std::uint8_t> Picture::make(int width, int height) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel (3, 2) is 130, 145, 65, 255. Larger pictures wrap modulo 256: at x = 7 red is
            // 290 - 256 = 34.
            rgba.insert(rgba.end(), {std::uint8_t(40 * x + 10), std::uint8_t(70 * y + 5),
                                     std::uint8_t(13 * (x + y)), 255});
        }
    }
    return rgba;
}

bool writePng(const Picture& picture, const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng work it out from the width and format.
    return png_image_write_to_file(&image, file.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

bool writeTiff(const Picture& picture, const std::filesystem::path& file) {
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    if (!tiff) return false;
    // Declares the fourth sample as alpha that is not multiplied into the colours.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(picture.height));
    bool ok = true;
    for (int y = 0; ok && y < picture.height; ++y) {
        auto* row = const_cast<std::uint8_t*>(picture.rgba.data() + std::size_t(y * picture.width * 4));
        // A negative result ends the loop, and the file is still closed below.
        ok = TIFFWriteScanline(tiff, row, uint32_t(y), 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

}  // namespace quillbin::e2e

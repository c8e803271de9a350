#include "image/tiff_data_bound.h"

#include <algorithm>

#include "image/bitmap.h"

namespace quillbin::image::detail {
namespace {

// Decoded bytes per stored byte, at most, for each codec (with room to spare).
// Bilevel fax codes can give a whole blank row for one bit, so they get the
// most; codecs without a known bound get a generous one, which refuses only
// pictures of one colour compressed beyond anything a program offers.
double maxExpansion(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS:  // two bytes repeat one byte up to 128 times
        case COMPRESSION_NEXT:
        case COMPRESSION_THUNDERSCAN: return 64;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1040;  // deflate: 258 bytes per two bits
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG: return 1024;  // a flat 8 x 8 block in a few bits
        case COMPRESSION_LZW: return 2048;   // a 12-bit code adds one byte per code to a string
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_JBIG: return 8192;
        default: return 4096;
    }
}

constexpr double kSlack = 4096;  // header and padding bytes of tiny pictures

}  // namespace

bool dataCanHoldPicture(TIFF* tiff, std::uint64_t fileSize) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint32_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (striles == 0) return false;

    // Stored bytes that lie inside the file; overlapping ranges cannot hold
    // more than the whole file.
    std::uint64_t stored = 0;
    for (std::uint32_t i = 0; i < striles && stored < fileSize; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        if (offset >= fileSize) continue;
        stored += std::min(TIFFGetStrileByteCount(tiff, i), fileSize - offset);
    }
    stored = std::min(stored, fileSize);

    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // In floating point: the products below may pass 2^64 in a hostile file.
    double raw = 0;
    if (tiled) {
        raw = static_cast<double>(TIFFTileSize64(tiff)) * striles;
    } else {
        std::uint32_t height = 0;
        std::uint16_t planar = PLANARCONFIG_CONTIG;
        std::uint16_t samples = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        const double planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
        raw = static_cast<double>(TIFFScanlineSize64(tiff)) * height * planes;
    }
    if (raw <= 0) return false;
    return raw <= static_cast<double>(stored) * maxExpansion(compression) + kSlack;
}

std::uint64_t allocationLimit(std::uint64_t fileSize) {
    constexpr std::uint64_t kFloor = 16u << 20;
    constexpr std::uint64_t kCeiling = kMaxPixels * 4 + (1u << 20);
    const std::uint64_t bound = fileSize > kCeiling / 8192 ? kCeiling : fileSize * 8192 + kFloor;
    return std::min(bound, kCeiling);
}

}  // namespace quillbin::image::detail

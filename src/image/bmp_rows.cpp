/*
 * Checks a BMP's headers, masks, palette and pixel range once in open(), then converts single rows
 * to RGBA on request. readRow() does no bounds checks of its own and relies on what open()
 * established. Each row's position is computed from its number, so rows can be read in any order
 * and more than once.
 */
#include "image/bmp_rows.h"

#include <bit>
#include <cstring>
#include <limits>

#include "image/limits.h"

namespace quillbin::image {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kLargestHeaderBytes = 124;  // BITMAPV5HEADER

enum Compression : std::uint32_t { rgb = 0, bitFields = 3, alphaBitFields = 6 };

// Put together byte by byte, so neither alignment nor the host's byte order matters. The caller
// makes sure the bytes are there.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened before the shift; as an int, a high byte of 0x80 or more would overflow
    // when shifted by 24.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A channel's mask must be one run of at most 16 bits (nothing to read when 0).
bool maskUsable(std::uint32_t mask) {
    if (mask == 0) return true;
    const std::uint32_t run = mask >> std::countr_zero(mask);
    // A run of ones plus one shares no bit with itself: 0x07E0 shifts down to 0x3F, and 0x3F &
    // 0x40 is 0. A gap shows: 0x0A becomes 5, and 5 & 6 is 4. The 16 bit limit keeps the product
    // in channel() within 32 bits.
    return (run & (run + 1)) == 0 && std::popcount(run) <= 16;
}

// Scales a field of any width to 0..255, rounding to nearest. For a 5 bit field holding 16, top is
// 31 and (4080 + 15) / 31 gives 132. A zero mask has to leave early, as it would mean a shift by
// 32 and a division by zero.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    const std::uint32_t top = mask >> std::countr_zero(mask);
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

std::optional<BmpRows> BmpRows::open(ByteView data) {
    // At least 26 bytes are needed, which also covers the two header fields read next.
    if (data.size() < kFileHeaderBytes + kCoreHeaderBytes || data[0] != 'B' || data[1] != 'M') return std::nullopt;
    const std::uint8_t* const file = data.data();
    const std::uint32_t pixelsAt = le32(file + 10);
    const std::uint32_t headerBytes = le32(file + kFileHeaderBytes);
    const std::uint8_t* const header = file + kFileHeaderBytes;
    if (headerBytes != kCoreHeaderBytes && (headerBytes < kInfoHeaderBytes || headerBytes > kLargestHeaderBytes)) {
        return std::nullopt;
    }
    // Compared by subtraction, which cannot wrap after the first size check; adding to a length
    // taken from the file could.
    if (data.size() - kFileHeaderBytes < headerBytes) return std::nullopt;

    BmpRows rows;
    // 64 bits wide so that negating a height of -2147483648 below does not overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t compression = rgb;
    std::uint32_t colorsUsed = 0;
    std::size_t afterHeader = kFileHeaderBytes + headerBytes;
    unsigned paletteEntryBytes = 4;
    if (headerBytes == kCoreHeaderBytes) {
        // The core header has unsigned 16 bit sides, no compression or colour count, and palette
        // entries of three bytes instead of four.
        width = le16(header + 4);
        height = le16(header + 6);
        if (le16(header + 8) != 1) return std::nullopt;
        rows.bitCount_ = le16(header + 10);
        paletteEntryBytes = 3;
    } else {
        width = static_cast<std::int32_t>(le32(header + 4));
        height = static_cast<std::int32_t>(le32(header + 8));
        if (le16(header + 12) != 1) return std::nullopt;
        rows.bitCount_ = le16(header + 14);
        compression = le32(header + 16);
        colorsUsed = le32(header + 32);
    }
    if (height < 0) {
        rows.topDown_ = true;
        height = -height;
    }
    // The sign is tested before the cast, which would turn a negative width into a huge one.
    if (width <= 0 || !sizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return std::nullopt;
    }
    rows.width_ = static_cast<std::uint32_t>(width);
    rows.height_ = static_cast<std::uint32_t>(height);

    const unsigned bits = rows.bitCount_;
    switch (compression) {
        case rgb:
            if (bits == 16) {
                // Five bits for each colour; the top bit is ignored.
                rows.masks_[0] = 0x7C00, rows.masks_[1] = 0x03E0, rows.masks_[2] = 0x001F;
            } else if (bits == 24 || bits == 32) {
                rows.masks_[0] = 0xFF0000, rows.masks_[1] = 0xFF00, rows.masks_[2] = 0xFF;
                // A version 4 or 5 header may name an alpha channel in the fourth byte.
                if (bits == 32 && headerBytes >= 56 && le32(header + 52) == 0xFF000000) rows.masks_[3] = 0xFF000000;
            } else if (bits != 1 && bits != 4 && bits != 8) {
                return std::nullopt;
            }
            break;
        case bitFields:
        case alphaBitFields: {
            if (bits != 16 && bits != 32) return std::nullopt;
            const unsigned count = compression == alphaBitFields ? 4 : 3;
            // Version 3 headers are followed by the masks; later ones hold them.
            const std::uint8_t* masks = header + kInfoHeaderBytes;
            // Masks that follow the header push the palette position on. Masks inside it must fit:
            // a 52 byte header has room for three, while four need 56.
            if (headerBytes == kInfoHeaderBytes) {
                if (data.size() - afterHeader < count * 4) return std::nullopt;
                afterHeader += count * 4;
            } else if (headerBytes < kInfoHeaderBytes + count * 4) {
                return std::nullopt;
            }
            for (unsigned i = 0; i < count; ++i) rows.masks_[i] = le32(masks + 4 * i);
            // Bit fields with three colour masks can still have alpha, since headers of 56 bytes
            // or more hold a fourth mask.
            if (count == 3 && headerBytes >= 56) rows.masks_[3] = le32(header + 52);
            for (const auto mask : rows.masks_) {
                if (!maskUsable(mask)) return std::nullopt;
            }
            // A 16 bit pixel fills only the low half of the value, so a mask reaching higher would
            // select bits that are never set.
            if (bits == 16 && (rows.masks_[0] | rows.masks_[1] | rows.masks_[2] | rows.masks_[3]) > 0xFFFF) {
                return std::nullopt;
            }
            break;
        }
        default:
            return std::nullopt;  // run lengths, JPEG, PNG, CMYK
    }

    if (bits <= 8) {
        const unsigned most = 1u << bits;
        if (colorsUsed > most) return std::nullopt;
        // A count of 0 means the full palette, for example 16 entries at 4 bits. With at most 8
        // bits the size never exceeds the 256 slots of palette_.
        rows.paletteSize_ = colorsUsed == 0 ? most : colorsUsed;
        const std::uint64_t paletteBytes = std::uint64_t{rows.paletteSize_} * paletteEntryBytes;
        if (data.size() - afterHeader < paletteBytes) return std::nullopt;
        for (unsigned i = 0; i < rows.paletteSize_; ++i) {
            const std::uint8_t* entry = file + afterHeader + std::size_t{i} * paletteEntryBytes;
            // Entries are stored blue, green, red. A fourth byte, where there is one, is not taken
            // as alpha.
            rows.palette_[i] = 0xFF000000u | std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[1]) << 8 | entry[0];
        }
    }

    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 is 4, so the stride is 16 bytes.
    rows.stride_ = (std::uint64_t{rows.width_} * bits + 31) / 32 * 4;
    const std::uint64_t pixelBytes = rows.stride_ * rows.height_;
    // The offset is held against the file size before it is subtracted, so the subtraction cannot
    // wrap. Passing this means every row lies inside the file.
    if (pixelsAt < kFileHeaderBytes + headerBytes || pixelsAt > data.size() || data.size() - pixelsAt < pixelBytes) {
        return std::nullopt;
    }
    rows.pixels_ = data.subspan(pixelsAt, static_cast<std::size_t>(pixelBytes));
    return rows;
}

// `y` must be below height(), and `rgba` must have room for width * 4 bytes.
void BmpRows::readRow(std::uint32_t y, std::uint8_t* rgba) const {
    const std::uint32_t stored = topDown_ ? y : height_ - 1 - y;
    const std::uint8_t* in = pixels_.data() + stored * stride_;
    auto put = [&rgba](std::uint32_t argb) {
        rgba[0] = static_cast<std::uint8_t>(argb >> 16);
        rgba[1] = static_cast<std::uint8_t>(argb >> 8);
        rgba[2] = static_cast<std::uint8_t>(argb);
        rgba[3] = static_cast<std::uint8_t>(argb >> 24);
        rgba += 4;
    };
    if (bitCount_ <= 8) {
        const unsigned perByte = 8 / bitCount_;
        const unsigned valueMask = (1u << bitCount_) - 1;
        for (std::uint32_t x = 0; x < width_; ++x) {
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1
            // by 0; at 1 bit, x = 9 reads the second byte shifted by 6.
            const unsigned shift = 8 - bitCount_ * (x % perByte + 1);
            const unsigned index = (in[x / perByte] >> shift) & valueMask;
            // An index past the palette is black, as viewers show it.
            put(index < paletteSize_ ? palette_[index] : 0xFF000000u);
        }
        return;
    }
    const unsigned bytesPerPixel = bitCount_ / 8;
    for (std::uint32_t x = 0; x < width_; ++x, in += bytesPerPixel) {
        std::uint32_t pixel = 0;
        // The lowest byte comes first, so the blue byte of a 24 bit pixel lands under mask 0xFF.
        for (unsigned b = 0; b < bytesPerPixel; ++b) pixel |= std::uint32_t(in[b]) << (8 * b);
        rgba[0] = channel(pixel, masks_[0]);
        rgba[1] = channel(pixel, masks_[1]);
        rgba[2] = channel(pixel, masks_[2]);
        // Without an alpha mask channel() would return 0 and make the pixel transparent.
        rgba[3] = masks_[3] == 0 ? 255 : channel(pixel, masks_[3]);
        rgba += 4;
    }
}

}  // namespace quillbin::image

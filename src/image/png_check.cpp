#include "image/png_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/limits.h"
#include "image/png_limits.h"

// The check walks the chunks itself and inflates the image data with zlib
// into a small buffer, looking only at each row's filter byte. libpng's
// progressive reader did the same work but also unfiltered every row, a third
// of the time a 4K screenshot took to be kept; nothing here needs the pixels.
namespace quillbin::image {
namespace {

constexpr std::size_t kSignatureBytes = 8;
// An ancillary chunk may be at most this long (what the decoder allocates for one).
constexpr std::uint32_t kMaxAncillaryBytes = 1 << 20;
constexpr std::uint32_t kMaxChunkLength = 0x7FFF'FFFF;
constexpr std::uint8_t kMaxFilterType = 4;
constexpr std::size_t kInflateBufferBytes = 64 * 1024;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A chunk whose name starts with a capital letter must be understood to read the file.
bool isCritical(const std::uint8_t* type) { return type[0] >= 'A' && type[0] <= 'Z'; }

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    bool interlaced = false;
    unsigned channels = 0;
};

enum ColorType : std::uint8_t { gray = 0, rgb = 2, palette = 3, grayAlpha = 4, rgba = 6 };

// The 13 bytes of IHDR: the sizes, and only the depths each colour type allows.
std::optional<Header> readHeader(const std::uint8_t* p) {
    Header h{bigEndian(p), bigEndian(p + 4), p[8], p[9], p[12] == 1, 0};
    const bool small = h.bitDepth == 1 || h.bitDepth == 2 || h.bitDepth == 4;
    const bool whole = h.bitDepth == 8 || h.bitDepth == 16;
    switch (h.colorType) {
        case gray: h.channels = 1; break;
        case rgb: h.channels = 3; break;
        case palette: h.channels = 1; break;
        case grayAlpha: h.channels = 2; break;
        case rgba: h.channels = 4; break;
        default: return std::nullopt;
    }
    const bool depthAllowed = h.colorType == gray      ? small || whole
                              : h.colorType == palette ? small || h.bitDepth == 8
                                                       : whole;
    // Compression and filter method 0 are the only ones; interlace 0 or 1 (Adam7).
    if (!depthAllowed || p[10] != 0 || p[11] != 0 || p[12] > 1) return std::nullopt;
    if (h.width > kMaxChunkLength || h.height > kMaxChunkLength) return std::nullopt;
    return h;
}

// The rows the image data holds, in order, each a filter byte and its bytes:
// the picture's rows, or those of each of the seven Adam7 passes that has
// pixels (an empty pass has no rows at all).
class RowWalk {
public:
    explicit RowWalk(const Header& h) {
        const auto add = [&](std::uint64_t columns, std::uint64_t rows) {
            if (columns > 0 && rows > 0) passes_.push_back({rows, (columns * h.channels * h.bitDepth + 7) / 8});
        };
        if (!h.interlaced) {
            add(h.width, h.height);
        } else {
            // Where each pass starts and how far apart its pixels are.
            static constexpr std::uint32_t kX0[] = {0, 4, 0, 2, 0, 1, 0}, kDx[] = {8, 8, 4, 4, 2, 2, 1};
            static constexpr std::uint32_t kY0[] = {0, 0, 4, 0, 2, 0, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
            const auto count = [](std::uint32_t size, std::uint32_t start, std::uint32_t step) {
                return size > start ? (std::uint64_t{size} - start + step - 1) / step : 0;
            };
            for (int p = 0; p < 7; ++p) add(count(h.width, kX0[p], kDx[p]), count(h.height, kY0[p], kDy[p]));
        }
    }

    // Takes `n` inflated bytes; false when one is a filter byte out of range or
    // when they run past the last row.
    bool take(const std::uint8_t* bytes, std::size_t n) {
        std::size_t i = 0;
        while (i < n) {
            if (left_ == 0) {
                if (pass_ == passes_.size() || bytes[i] > kMaxFilterType) return false;
                ++i;
                left_ = passes_[pass_].rowBytes;
                if (++row_ == passes_[pass_].rows) {
                    ++pass_;
                    row_ = 0;
                }
                continue;
            }
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(left_, n - i));
            i += step;
            left_ -= step;
        }
        return true;
    }

    bool complete() const { return pass_ == passes_.size() && left_ == 0; }

private:
    struct Pass {
        std::uint64_t rows;
        std::uint64_t rowBytes;  // the filter byte aside
    };
    std::vector<Pass> passes_;
    std::size_t pass_ = 0;
    std::uint64_t row_ = 0;   // within the pass
    std::uint64_t left_ = 0;  // bytes of the current row not yet seen
};

// The image data's zlib stream, fed an IDAT chunk at a time.
class ImageData {
public:
    explicit ImageData(const Header& header) : rows_(header), buffer_(kInflateBufferBytes) {
        ready_ = inflateInit(&stream_) == Z_OK;
    }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;
    ~ImageData() {
        if (ready_) inflateEnd(&stream_);
    }

    // False on damage: a broken stream, bytes after its end, rows that do not fit.
    bool feed(const std::uint8_t* data, std::size_t size) {
        if (!ready_) return false;
        if (ended_) return size == 0;
        stream_.next_in = const_cast<Bytef*>(data);  // zlib only reads it
        stream_.avail_in = static_cast<uInt>(size);
        do {
            stream_.next_out = buffer_.data();
            stream_.avail_out = static_cast<uInt>(buffer_.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
            if (!rows_.take(buffer_.data(), buffer_.size() - stream_.avail_out)) return false;
            if (result == Z_STREAM_END) {
                ended_ = true;
                return stream_.avail_in == 0;
            }
            if (result == Z_BUF_ERROR) break;  // it needs the next chunk
        } while (stream_.avail_in > 0 || stream_.avail_out == 0);
        return true;
    }

    // The stream ended, checksum and all, with exactly the rows declared.
    bool complete() const { return ended_ && rows_.complete(); }

private:
    RowWalk rows_;
    std::vector<std::uint8_t> buffer_;
    z_stream stream_{};
    bool ready_ = false;
    bool ended_ = false;
};

}  // namespace

std::optional<std::size_t> pngFileLength(ByteView data) {
    if (data.size() < kSignatureBytes) return std::nullopt;
    std::size_t at = kSignatureBytes;
    while (data.size() - at >= 12) {
        const std::uint64_t length = bigEndian(data.data() + at);
        if (length > kMaxChunkLength) return std::nullopt;
        const std::uint64_t end = at + 12 + length;
        if (end > data.size()) return std::nullopt;
        if (std::memcmp(data.data() + at + 4, "IEND", 4) == 0) return static_cast<std::size_t>(end);
        at = static_cast<std::size_t>(end);
    }
    return std::nullopt;
}

std::optional<CheckedPng> checkPNG(ByteView data) {
    static constexpr std::uint8_t kSignature[kSignatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < kSignatureBytes || std::memcmp(data.data(), kSignature, kSignatureBytes) != 0) {
        return std::nullopt;
    }
    const auto length = pngFileLength(data);
    // The header chunk is first and 13 bytes long: 8 + 4 + 4 + 13 + 4.
    constexpr std::size_t kAfterHeader = 33;
    if (!length || *length < kAfterHeader) return std::nullopt;
    const std::uint8_t* const file = data.data();
    const auto crcGood = [file](std::size_t at, std::uint32_t chunkLength) {
        const auto crc = crc32_z(0, file + at + 4, std::size_t{4} + chunkLength);
        return crc == bigEndian(file + at + 8 + chunkLength);
    };
    if (bigEndian(file + 8) != 13 || std::memcmp(file + 12, "IHDR", 4) != 0 || !crcGood(8, 13)) return std::nullopt;
    const auto header = readHeader(file + 16);
    if (!header) return std::nullopt;
    const std::uint64_t storedBits =
        std::uint64_t{header->width} * header->height * header->channels * header->bitDepth;
    if (!sizeAllowed(header->width, header->height) || !compressedDataCanFill(storedBits, *length - kAfterHeader)) {
        return std::nullopt;
    }

    ImageData image(*header);
    bool sawPalette = false, inImageData = false, afterImageData = false;
    for (std::size_t at = kAfterHeader; at < *length;) {
        const std::uint32_t chunkLength = bigEndian(file + at);
        const std::uint8_t* type = file + at + 4;
        if (!std::all_of(type, type + 4, isLetter) || !crcGood(at, chunkLength)) return std::nullopt;
        const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (is("IEND")) {
            if (chunkLength != 0 || !image.complete()) return std::nullopt;
            break;
        }
        if (is("IDAT")) {
            if (afterImageData || (header->colorType == palette && !sawPalette)) return std::nullopt;
            inImageData = true;
            if (!image.feed(type + 4, chunkLength)) return std::nullopt;
        } else {
            if (inImageData) afterImageData = true;
            if (is("PLTE")) {
                // Once, before the image data, 1 to 256 entries, never in a gray picture.
                if (sawPalette || inImageData || header->colorType == gray || header->colorType == grayAlpha ||
                    chunkLength == 0 || chunkLength % 3 != 0 || chunkLength > 256 * 3) {
                    return std::nullopt;
                }
                sawPalette = true;
            } else if (isCritical(type) || chunkLength > kMaxAncillaryBytes) {
                // Another header, or a critical chunk not known here; ancillary
                // chunks are checked (CRC) but never interpreted.
                return std::nullopt;
            }
        }
        at += std::size_t{12} + chunkLength;
    }
    return CheckedPng{header->width, header->height, *length};
}

}  // namespace quillbin::image

#include "image/png_check.h"

#include <cstring>

#include <png.h>

#include "image/limits.h"
#include "image/png_limits.h"
#include "image/png_read_struct.h"

// libpng reports errors by longjmp: processData's frame holds no object with a
// destructor, and the callbacks only write into Progress.
namespace quillbin::image {
namespace {

struct Progress {
    std::size_t compressedBytes = 0;  // the file from the first chunk after IHDR on
    std::uint64_t rowsExpected = 0;
    std::uint64_t rows = 0;
    bool warned = false;  // libpng only warns of image data cut short or running on
    bool ended = false;
};

void noteWarning(png_structp png, png_const_charp) { static_cast<Progress*>(png_get_error_ptr(png))->warned = true; }

// The rows libpng hands out: every row once, or for an interlaced picture the
// rows of each of its seven passes that has any pixels.
std::uint64_t rowsOf(png_uint_32 width, png_uint_32 height, bool interlaced) {
    if (!interlaced) return height;
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(width, pass) > 0) rows += PNG_PASS_ROWS(height, pass);
    }
    return rows;
}

void onHeader(png_structp png, png_infop info) {
    auto* progress = static_cast<Progress*>(png_get_progressive_ptr(png));
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const std::uint64_t storedBits = std::uint64_t{width} * height * png_get_channels(png, info) *
                                     png_get_bit_depth(png, info);
    if (!sizeAllowed(width, height) || !compressedDataCanFill(storedBits, progress->compressedBytes)) {
        png_error(png, "refused");
    }
    progress->rowsExpected = rowsOf(width, height, png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
    png_start_read_image(png);
}

void dropRow(png_structp png, png_bytep, png_uint_32, int) { ++static_cast<Progress*>(png_get_progressive_ptr(png))->rows; }

void onEnd(png_structp png, png_infop) { static_cast<Progress*>(png_get_progressive_ptr(png))->ended = true; }

bool processData(png_structp png, png_infop info, png_bytep data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_process_data(png, info, data, size);
    return true;
}

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Where the chunk IEND ends, walking the chunk lengths (not yet their contents).
std::optional<std::size_t> endOfIEND(ByteView data) {
    std::size_t at = 8;
    while (data.size() - at >= 12) {
        const std::uint64_t length = bigEndian(data.data() + at);
        if (length > PNG_UINT_31_MAX) return std::nullopt;
        const std::uint64_t end = at + 12 + length;
        if (end > data.size()) return std::nullopt;
        if (std::memcmp(data.data() + at + 4, "IEND", 4) == 0) return static_cast<std::size_t>(end);
        at = static_cast<std::size_t>(end);
    }
    return std::nullopt;
}

}  // namespace

std::optional<CheckedPng> checkPNG(ByteView data) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return std::nullopt;
    const auto length = endOfIEND(data);
    // The header chunk is first and 13 bytes long: 8 + 4 + 4 + 13 + 4.
    constexpr std::size_t kAfterHeader = 33;
    if (!length || *length < kAfterHeader) return std::nullopt;

    Progress progress{*length - kAfterHeader};
    detail::PngReadStruct read(&progress, noteWarning);
    if (!read.valid()) return std::nullopt;
    png_set_progressive_read_fn(read.png(), &progress, onHeader, dropRow, onEnd);
    // Every damage is an error: a bad CRC on any chunk, data past the rows.
    png_set_crc_action(read.png(), PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(read.png(), 0);
    // Known ancillary chunks are checked (CRC) but not interpreted: nothing
    // of theirs is inflated, whatever they declare.
    png_set_keep_unknown_chunks(read.png(), PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(read.png(), 1 << 20);

    auto* bytes = const_cast<png_bytep>(data.data());  // libpng only reads the buffer
    if (!processData(read.png(), read.info(), bytes, *length) || !progress.ended || progress.warned ||
        progress.rows != progress.rowsExpected) {
        return std::nullopt;
    }
    return CheckedPng{png_get_image_width(read.png(), read.info()), png_get_image_height(read.png(), read.info()),
                      *length};
}

}  // namespace quillbin::image

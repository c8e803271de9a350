#include <cstring>
#include <new>

#include <png.h>

#include "image/bitmap.h"
#include "image/limits.h"

// libpng reports errors by longjmp. Every libpng call that can fail runs inside
// readHeader or readPixels, whose frames hold no object with a destructor; the
// buffers they fill belong to decodePNG's frame, which longjmp never leaves.
namespace quillbin::image {
namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->position) png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
}

[[noreturn]] void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// What the header declares, and what it costs once expanded.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::uint64_t storedBits = 0;  // the pixel data before compression, filter bytes aside
    int passes = 1;
};

// Deflate turns one byte into at most about 1032 (a 258-byte match per two
// bits); the rest of the allowance covers the zlib header and tiny pictures.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 1024;

// Reads the chunks before the image data and asks libpng for 8-bit RGBA rows
// whatever the stored colour type, bit depth, transparency or interlacing.
// Gamma and colour chunks are left alone: pixels come out as stored.
bool readHeader(png_structp png, png_infop info, Header* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->storedBits = std::uint64_t{header->width} * header->height * png_get_channels(png, info) *
                         png_get_bit_depth(png, info);
    png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only where no alpha exists
    header->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4 &&
           png_get_rowbytes(png, info) == std::size_t{header->width} * 4;
}

// Row by row, so memory past the last row the data reaches is never touched.
// Interlaced pictures come in passes over every row.
bool readPixels(png_structp png, png_bytep pixels, const Header& header) {
    if (setjmp(png_jmpbuf(png))) return false;
    const std::size_t stride = std::size_t{header.width} * 4;
    for (int pass = 0; pass < header.passes; ++pass) {
        for (png_uint_32 y = 0; y < header.height; ++y) png_read_row(png, pixels + y * stride, nullptr);
    }
    return true;
}

class ReadStruct {
public:
    ReadStruct() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;
    ~ReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }

    bool valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

std::optional<Bitmap> decodePNG(ByteView data, Bitmap reuse) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return std::nullopt;
    ReadStruct read;
    if (!read.valid()) return std::nullopt;
    MemoryReader reader{data.data(), data.size(), 0};
    png_set_read_fn(read.png(), &reader, readFromMemory);

    // Ancillary chunks (profiles, compressed text) are not ours to inflate far.
    png_set_chunk_malloc_max(read.png(), 1 << 20);

    Header header;
    if (!readHeader(read.png(), read.info(), &header)) return std::nullopt;
    if (!sizeAllowed(header.width, header.height)) return std::nullopt;
    // Everything after the header chunks is at most the compressed pixel data:
    // a picture it cannot fill is refused before any pixel memory exists.
    const std::uint64_t compressed = data.size() - reader.position;
    if (header.storedBits / 8 > compressed * kMaxInflateRatio + kInflateSlack) return std::nullopt;

    Bitmap bitmap{header.width, header.height, std::move(reuse.rgba)};
    try {
        bitmap.rgba.resize(std::size_t{header.width} * header.height * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!readPixels(read.png(), bitmap.rgba.data(), header)) return std::nullopt;
    return bitmap;
}

}  // namespace quillbin::image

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

// Reads the chunks before the image data and asks libpng for 8-bit RGBA rows
// whatever the stored colour type, bit depth, transparency or interlacing.
// Gamma and colour chunks are left alone: pixels come out as stored.
bool readHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // only where no alpha exists
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4 &&
           png_get_rowbytes(png, info) == std::size_t{*width} * 4;
}

bool readPixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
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

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    if (!readHeader(read.png(), read.info(), &width, &height)) return std::nullopt;
    if (!sizeAllowed(width, height)) return std::nullopt;

    Bitmap bitmap{width, height, std::move(reuse.rgba)};
    std::vector<png_bytep> rows;
    try {
        bitmap.rgba.resize(std::size_t{width} * height * 4);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const std::size_t stride = std::size_t{width} * 4;
    for (std::size_t y = 0; y < height; ++y) rows[y] = bitmap.rgba.data() + y * stride;
    if (!readPixels(read.png(), rows.data())) return std::nullopt;
    return bitmap;
}

}  // namespace quillbin::image

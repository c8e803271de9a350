#include <algorithm>
#include <cstring>
#include <new>

#include <png.h>
#include <zlib.h>

#include "image/bitmap.h"
#include "image/limits.h"

// Every setting below shapes the bytes, and the bytes are hashed to recognise a
// picture already in the history: changing any of them makes old and new
// captures of the same picture differ. libpng's error longjmp only unwinds
// writeImage, whose frame holds no object with a destructor.
namespace quillbin::image {
namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}
[[noreturn]] void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

bool everyPixelOpaque(const PixelBuffer& rgba) {
    // Alpha is every fourth byte: test two pixels per 64-bit word, in blocks
    // so that a translucent picture stops early.
    static constexpr std::uint8_t kAlphaBytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    std::uint64_t alphaMask;
    std::memcpy(&alphaMask, kAlphaBytes, 8);
    const std::uint8_t* p = rgba.data();
    const std::uint8_t* const end = p + rgba.size();
    while (end - p >= 8) {
        const std::size_t whole = static_cast<std::size_t>(end - p) & ~std::size_t{7};
        const std::uint8_t* const blockEnd = p + std::min<std::size_t>(whole, 4096);
        std::uint64_t all = ~std::uint64_t{0};
        for (; p < blockEnd; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            all &= word;
        }
        if ((all & alphaMask) != alphaMask) return false;
    }
    return p == end || p[3] == 0xFF;
}

bool writeImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, bool opaque,
                png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_window_bits(png, 15);
    png_set_compression_buffer_size(png, 8192);
    png_write_info(png, info);
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the alpha byte of each pixel
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

class WriteStruct {
public:
    WriteStruct() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    WriteStruct(const WriteStruct&) = delete;
    WriteStruct& operator=(const WriteStruct&) = delete;
    ~WriteStruct() { png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr); }

    bool valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

bool encodePNG(const Bitmap& bitmap, Bytes& out) {
    out.clear();
    if (!sizeAllowed(bitmap)) return false;
    const bool opaque = everyPixelOpaque(bitmap.rgba);
    const std::size_t stride = std::size_t{bitmap.width} * 4;
    const std::size_t filtered = bitmap.height * (1 + std::size_t{bitmap.width} * (opaque ? 3 : 4));
    std::vector<png_bytep> rows;
    try {
        // Room for incompressible pixels (deflate's stored blocks and the IDAT
        // chunk headers), so the buffer never moves while libpng writes.
        out.reserve(filtered + filtered / 64 + 1024);
        rows.resize(bitmap.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto* pixels = const_cast<std::uint8_t*>(bitmap.rgba.data());  // libpng copies each row before use
    for (std::size_t y = 0; y < bitmap.height; ++y) rows[y] = pixels + y * stride;

    WriteStruct write;
    if (!write.valid()) return false;
    png_set_write_fn(write.png(), &out, appendToBytes, flushNothing);
    if (!writeImage(write.png(), write.info(), bitmap.width, bitmap.height, opaque, rows.data())) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace quillbin::image

#include <cstring>
#include <new>

#include <png.h>

#include "image/bitmap.h"
#include "image/limits.h"
#include "image/png_limits.h"
#include "image/png_read_struct.h"
#include "image/png_rows.h"

// libpng reports errors by longjmp. Every libpng call that can fail runs inside
// readHeader, readPixels or readOneRow, whose frames hold no object with a destructor; the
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


// What the header declares, and what it costs once expanded.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::uint64_t storedBits = 0;  // the pixel data before compression, filter bytes aside
    int passes = 1;
};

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

bool readOneRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Reads up to the pixel data; false when the header is damaged, the picture
// over the limits or its data unable to fill it.
bool openRead(ByteView data, detail::PngReadStruct& read, MemoryReader& reader, Header& header) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0 || !read.valid()) return false;
    png_set_read_fn(read.png(), &reader, readFromMemory);
    // Ancillary chunks (profiles, compressed text) are not ours to inflate far.
    png_set_chunk_malloc_max(read.png(), 1 << 20);
    if (!readHeader(read.png(), read.info(), &header) || !sizeAllowed(header.width, header.height)) return false;
    // Everything after the header chunks is at most the compressed pixel data:
    // a picture it cannot fill is refused before any pixel memory exists.
    return compressedDataCanFill(header.storedBits, data.size() - reader.position);
}

}  // namespace

std::optional<Bitmap> decodePNG(ByteView data, Bitmap reuse) {
    detail::PngReadStruct read;
    MemoryReader reader{data.data(), data.size(), 0};
    Header header;
    if (!openRead(data, read, reader, header)) return std::nullopt;

    Bitmap bitmap{header.width, header.height, std::move(reuse.rgba)};
    try {
        bitmap.rgba.resize(std::size_t{header.width} * header.height * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (!readPixels(read.png(), bitmap.rgba.data(), header)) return std::nullopt;
    return bitmap;
}

struct PngRows::State {
    explicit State(ByteView data) : reader{data.data(), data.size(), 0} {}
    detail::PngReadStruct read;
    MemoryReader reader;
    Header header;
    std::uint32_t nextRow = 0;
    std::optional<Bitmap> whole;  // an interlaced picture
};

std::unique_ptr<PngRows> PngRows::open(ByteView data) {
    try {
        auto state = std::make_unique<State>(data);
        if (!openRead(data, state->read, state->reader, state->header)) return nullptr;
        if (state->header.passes > 1) {
            if (std::uint64_t{state->header.width} * state->header.height > kMaxInterlacedPixels) return nullptr;
            state->whole = decodePNG(data);
            if (!state->whole) return nullptr;
        }
        return std::unique_ptr<PngRows>(new PngRows(std::move(state)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PngRows::PngRows(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngRows::~PngRows() = default;
std::uint32_t PngRows::width() const { return state_->header.width; }
std::uint32_t PngRows::height() const { return state_->header.height; }

bool PngRows::readRow(std::uint8_t* rgba) {
    State& s = *state_;
    if (s.nextRow >= s.header.height) return false;
    const std::size_t stride = std::size_t{s.header.width} * 4;
    bool read = true;
    if (s.whole) {
        std::memcpy(rgba, s.whole->rgba.data() + s.nextRow * stride, stride);
    } else {
        read = readOneRow(s.read.png(), rgba);
    }
    s.nextRow = read ? s.nextRow + 1 : s.header.height;  // nothing more after damage
    return read;
}

}  // namespace quillbin::image

/*
 * Streams RGBA rows through libpng into a byte vector as an 8-bit PNG. The constructor writes the
 * header, writeRow compresses one row, and finish closes the file once every row is in. A failure
 * at any step stays in the shared state, so later calls refuse and finish reports it.
 */
#include "image/png_row_writer.h"

#include <new>

#include <png.h>
#include <zlib.h>

#include "image/png_read_struct.h"

// libpng reports errors by longjmp: each call that can fail runs in a function
// of its own whose frame holds no object with a destructor.
namespace quillbin::image {
namespace {

// The exception is caught here so that it doesn't unwind through libpng's C frames. png_error
// waits until the handler has ended, because its longjmp would skip the exception's cleanup.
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

bool writeHeader(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, bool opaque) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Up stores each byte minus the one above it: 200 under 198 becomes 2, and a repeated row
    // becomes zeros, which deflate well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_window_bits(png, 15);
    png_set_compression_buffer_size(png, 8192);
    png_write_info(png, info);
    // Callers pass four bytes per pixel either way; without this libpng would read an opaque row
    // as three.
    if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the alpha byte of each pixel
    return true;
}

bool writeOneRow(png_structp png, png_const_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);  // libpng copies the row before it filters it
    return true;
}

bool writeEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

struct PngRowWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::uint32_t height = 0;
    std::uint32_t rowsWritten = 0;
    bool failed = false;
};

PngRowWriter::PngRowWriter(Bytes& out, std::uint32_t width, std::uint32_t height, bool opaque)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.height = height;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::failQuietly, detail::ignoreWarning);
    if (s.png != nullptr) s.info = png_create_info_struct(s.png);
    // A null `info` also covers a failed `png`, since it is created only after that one.
    if (s.info == nullptr || width == 0 || height == 0) {
        s.failed = true;
        return;
    }
    // libpng keeps this pointer to `out`, so the vector must outlive the writing.
    png_set_write_fn(s.png, &out, appendToBytes, flushNothing);
    s.failed = !writeHeader(s.png, s.info, width, height, opaque);
}

PngRowWriter::~PngRowWriter() { png_destroy_write_struct(&state_->png, state_->info != nullptr ? &state_->info : nullptr); }

bool PngRowWriter::writeRow(const std::uint8_t* rgba) {
    State& s = *state_;
    // One row too many also spoils the picture: with height 2, a third call returns false and so
    // does finish.
    if (s.failed || s.rowsWritten == s.height || !writeOneRow(s.png, rgba)) {
        s.failed = true;
        return false;
    }
    ++s.rowsWritten;
    return true;
}

bool PngRowWriter::finish() {
    State& s = *state_;
    // Missing rows count as failure. The bytes already appended stay in the output, so the caller
    // must discard them, as encodePNG does.
    if (s.failed || s.rowsWritten != s.height || !writeEnd(s.png)) s.failed = true;
    return !s.failed;
}

}  // namespace quillbin::image

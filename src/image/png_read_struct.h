#pragma once

#include <png.h>

namespace quillbin::image::detail {

// libpng's error handler here: no message, a longjmp back to the caller's setjmp.
[[noreturn]] inline void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void ignoreWarning(png_structp, png_const_charp) {}

// libpng's read and info structures, freed together. `errorContext` is what
// png_get_error_ptr gives the warning handler.
class PngReadStruct {
public:
    explicit PngReadStruct(void* errorContext = nullptr, png_error_ptr warn = ignoreWarning) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, errorContext, failQuietly, warn);
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
    }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;
    ~PngReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }

    bool valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace quillbin::image::detail

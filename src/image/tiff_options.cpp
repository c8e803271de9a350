#include "image/tiff_options.h"

#include <cstdarg>

#include "image/bitmap.h"

namespace quillbin::image::detail {
namespace {

int dropMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: libtiff's global handler is not called either
}

}  // namespace

TiffOptions quietTiffOptions() {
    TiffOptions options(TIFFOpenOptionsAlloc());
    if (options == nullptr) return options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), dropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxPixels * 4 + (1 << 20)));
    return options;
}

}  // namespace quillbin::image::detail

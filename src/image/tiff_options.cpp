/*
 * Builds the options a libtiff handle is opened with, so that errors and warnings stay silent and
 * each allocation is capped by a limit derived from the file size.
 */
#include "image/tiff_options.h"

#include <cstdarg>

#include "image/tiff_data_bound.h"

namespace quillbin::image::detail {
namespace {

int dropMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: libtiff's global handler is not called either
}

}  // namespace

TiffOptions quietTiffOptions(std::uint64_t fileSize) {
    TiffOptions options(TIFFOpenOptionsAlloc());
    // A null result passes the failure on to the caller, which must check it.
    if (options == nullptr) return options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), dropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropMessage, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(allocationLimit(fileSize)));
    return options;
}

}  // namespace quillbin::image::detail

#pragma once

#include <cstdint>
#include <memory>

#include <tiffio.h>

// Per-handle libtiff settings: its messages are dropped (a bad picture is an
// ordinary outcome here, reported by the return value) and no single
// allocation may exceed what the file's bytes can need.
namespace quillbin::image::detail {

struct TiffOptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffOptions = std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter>;

// `fileSize` bounds libtiff's largest single allocation (see tiff_data_bound.h).
TiffOptions quietTiffOptions(std::uint64_t fileSize);

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

}  // namespace quillbin::image::detail

#pragma once

#include <cstdint>

#include <tiffio.h>

#include "image/tiff_options.h"
#include "platform/bytes.h"

namespace quillbin::image::detail {

// A seekable file in memory for libtiff's client interface. Made over the
// caller's bytes it is read-only; made empty it takes what libtiff writes and
// grows as needed (libtiff seeks back to patch offsets once the directory is
// written), and reads see what was written.
class TiffMemoryFile {
public:
    // Reads `data`, which must outlive the file and its handle.
    explicit TiffMemoryFile(ByteView data) : input_(data) {}
    // Empty and writable; `capacity` bytes are reserved up front.
    explicit TiffMemoryFile(std::size_t capacity) : writable_(true) { output_.reserve(capacity); }
    TiffMemoryFile(const TiffMemoryFile&) = delete;
    TiffMemoryFile& operator=(const TiffMemoryFile&) = delete;

    // libtiff's handle on this file, which must outlive it; null on failure.
    // The file is never memory-mapped.
    TiffHandle open(const char* name, const char* mode, TIFFOpenOptions* options);

    // What was written so far.
    Bytes& written() { return output_; }

    // libtiff's client procedures, in its terms.
    tmsize_t read(void* out, tmsize_t size);
    tmsize_t write(const void* data, tmsize_t size);
    toff_t seek(toff_t offset, int whence);
    toff_t size() const { return contents().size(); }

private:
    ByteView contents() const { return writable_ ? ByteView(output_) : input_; }

    ByteView input_;
    Bytes output_;
    bool writable_ = false;
    std::uint64_t position_ = 0;
};

}  // namespace quillbin::image::detail

/*
 * Lets libtiff read and write a memory buffer as if it were a file. The free functions are the
 * callbacks libtiff calls; they turn its opaque handle back into the TiffMemoryFile and forward to
 * it. Reads, writes and seeks share one position.
 */
#include "image/tiff_memory_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace quillbin::image::detail {
namespace {

TiffMemoryFile& fileOf(thandle_t handle) { return *static_cast<TiffMemoryFile*>(handle); }

tmsize_t readProc(thandle_t handle, void* out, tmsize_t size) { return fileOf(handle).read(out, size); }
tmsize_t writeProc(thandle_t handle, void* data, tmsize_t size) { return fileOf(handle).write(data, size); }
toff_t seekProc(thandle_t handle, toff_t offset, int whence) { return fileOf(handle).seek(offset, whence); }
// Nothing to release: the buffers belong to the TiffMemoryFile, which outlives the handle.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return fileOf(handle).size(); }
// Zero tells libtiff that mapping is unavailable, so it uses readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

}  // namespace

TiffHandle TiffMemoryFile::open(const char* name, const char* mode, TIFFOpenOptions* options) {
    return TiffHandle(TIFFClientOpenExt(name, mode, this, readProc, writeProc, seekProc, closeProc, sizeProc,
                                        mapProc, unmapProc, options));
}

tmsize_t TiffMemoryFile::read(void* out, tmsize_t size) {
    const ByteView data = contents();
    // A position past the end is legal after a seek and reads as end of file.
    if (size < 0 || position_ >= data.size()) return 0;
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), data.size() - position_);
    std::memcpy(out, data.data() + position_, count);
    position_ += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t TiffMemoryFile::write(const void* data, tmsize_t size) {
    if (!writable_ || size < 0) return -1;
    const std::uint64_t end = position_ + static_cast<std::uint64_t>(size);
    try {
        // Grows only past the end: patching 4 bytes at position 4 of a 100-byte file leaves its
        // size at 100.
        if (end > output_.size()) output_.resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(output_.data() + position_, data, static_cast<std::size_t>(size));
    position_ = end;
    return size;
}

// Any other `whence` takes the offset as absolute.
toff_t TiffMemoryFile::seek(toff_t offset, int whence) {
    if (whence == SEEK_CUR) offset += position_;
    if (whence == SEEK_END) offset += contents().size();
    position_ = offset;
    return offset;
}

}  // namespace quillbin::image::detail

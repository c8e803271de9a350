#pragma once

#include <cstdint>
#include <memory>

#include "platform/bytes.h"

namespace quillbin::image {

// Writes the program's PNG form one row at a time: zlib level 1, Up filter, no
// ancillary chunks, RGB for an opaque picture and RGBA otherwise. Every
// setting shapes the bytes, and the bytes are hashed to recognise a picture
// already in the history: the same rows always give the same file.
class PngRowWriter {
public:
    // Appends to `out`, which must outlive the writer. `opaque` drops the alpha
    // byte of every row (the caller has seen that every pixel is opaque).
    PngRowWriter(Bytes& out, std::uint32_t width, std::uint32_t height, bool opaque);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // One row of width * 4 bytes of straight RGBA, top row first; false once
    // anything failed (out of memory, more rows than declared).
    bool writeRow(const std::uint8_t* rgba);
    // After the last row: the end of the file. False when rows are missing or
    // anything failed; `out` then holds no usable picture.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillbin::image

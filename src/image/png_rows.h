#pragma once

#include <cstdint>
#include <memory>

#include "platform/bytes.h"

namespace quillbin::image {

// A PNG as rows of 8-bit straight RGBA, top row first, whatever its stored
// layout (as decodePNG reads it), one row at a time: memory follows the width,
// not the height. An interlaced picture has no row before its last pass, so it
// is decoded whole, and refused above kMaxInterlacedPixels. Refused up front
// (nothing opened) on a damaged header or a picture over the limits or one its
// data cannot fill.
class PngRows {
public:
    static constexpr std::uint64_t kMaxInterlacedPixels = std::uint64_t{16} << 20;

    // `data` must outlive the reader.
    static std::unique_ptr<PngRows> open(ByteView data);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    // The next row, width * 4 bytes; false on damaged data or past the end.
    bool readRow(std::uint8_t* rgba);

private:
    struct State;
    explicit PngRows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillbin::image

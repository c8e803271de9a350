#pragma once

#include <cstdint>
#include <memory>

#include "platform/bytes.h"

namespace quillbin::image {

// The first picture of a TIFF as rows of 8-bit straight RGBA, top row first,
// read a strip or a band at a time: memory follows the width, not the height.
// Refused up front (nothing opened) on any error, on a zero size, on a
// picture over the limits or on one its data cannot fill.
class TiffRows {
public:
    // `data` must outlive the reader.
    static std::unique_ptr<TiffRows> open(ByteView data);
    ~TiffRows();
    TiffRows(const TiffRows&) = delete;
    TiffRows& operator=(const TiffRows&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    // False when the layout has no alpha: every pixel is opaque.
    bool mayBeTranslucent() const;
    // The next row, width * 4 bytes; false on damaged data or past the end.
    bool readRow(std::uint8_t* rgba);

private:
    struct State;
    explicit TiffRows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillbin::image

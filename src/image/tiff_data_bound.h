#pragma once

#include <cstdint>

#include <tiffio.h>

// How much picture the bytes of a TIFF can hold: every codec has a largest
// expansion, so strips or tiles whose bytes are few cannot decode to much.
// Checked before any pixel memory is allocated, so a few hundred bytes that
// declare a huge picture are refused at once.
namespace quillbin::image::detail {

// True when the strips or tiles found in a file of `fileSize` bytes can
// decode to the raw sample data the directory declares.
bool dataCanHoldPicture(TIFF* tiff, std::uint64_t fileSize);

// The largest single allocation libtiff may make for a file of `fileSize`
// bytes: its buffers hold compressed data or decoded strips, both bounded
// by the file through the check above.
std::uint64_t allocationLimit(std::uint64_t fileSize);

}  // namespace quillbin::image::detail

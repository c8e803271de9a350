#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace quillbin::base64 {

// Standard alphabet with "=" padding.
std::string encode(ByteView data);
// The same into `dst`, which has room for encodedSize(data.size()) bytes;
// returns the end of what was written.
constexpr std::size_t encodedSize(std::size_t size) { return (size + 2) / 3 * 4; }
char* encodeTo(ByteView data, char* dst);

// Strict reading: standard alphabet, padding required (length a multiple of
// four), no white space, nothing after the padding, and unused trailing bits
// zero, so every byte string has exactly one accepted form.
std::optional<Bytes> decode(std::string_view text);

}  // namespace quillbin::base64

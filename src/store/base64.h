#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace quillbin::base64 {

// Standard alphabet with "=" padding. The first form appends to `out`.
void appendEncoded(ByteView data, std::string& out);
std::string encode(ByteView data);

// Strict reading: standard alphabet, padding required (length a multiple of
// four), no white space, nothing after the padding, and unused trailing bits
// zero, so every byte string has exactly one accepted form.
std::optional<Bytes> decode(std::string_view text);

}  // namespace quillbin::base64

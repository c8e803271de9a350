#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/bytes.h"

namespace quillbin {

// HTML beside a text copy is kept only up to this size, like RTF; a larger
// one is dropped whole (a cut document would be broken HTML).
inline constexpr std::size_t kMaxHtmlBytes = 2'000'000;

// The HTML a program offered, as the UTF-8 string the history keeps: UTF-16
// with a byte-order mark is converted, a UTF-8 mark and trailing NULs are
// dropped, and ill-formed sequences become U+FFFD. Nothing when the bytes are
// over the cap or hold no HTML at all.
std::optional<std::string> htmlFromClipboard(ByteView bytes);

}  // namespace quillbin

#pragma once

#include <string>

#include "platform/bytes.h"

namespace quillbin {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(ByteView data);

}  // namespace quillbin

#pragma once

#include <string>
#include <string_view>

namespace quillbin::utf8 {

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
bool isValid(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD, so that it can be
// written to the history file and read back.
std::string sanitized(std::string_view s);

// Same, in place; returns whether anything changed.
bool sanitize(std::string& s);

}  // namespace quillbin::utf8

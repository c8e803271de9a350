#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <unicode/utf8.h>

// Byte-level helpers shared by the text functions. Not part of the public header.
namespace quillbin::text::detail {

inline bool isAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t bits = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        bits |= word;
    }
    for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
    return (bits & 0x8080808080808080ull) == 0;
}

// The code point starting at `pos` (advanced past it); negative for an
// ill-formed sequence, in which case `pos` skips its maximal subpart.
inline UChar32 nextCodePoint(std::string_view s, std::size_t& pos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::size_t length = s.size();
    UChar32 c;
    U8_NEXT(bytes, pos, length, c);
    return c;
}

// The code point ending at `end` (moved back to its first byte); negative for a
// byte that does not close a well-formed sequence (then `end` moves back by one).
inline UChar32 previousCodePoint(std::string_view s, std::size_t& end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t pos = start;
    const UChar32 c = nextCodePoint(s.substr(0, end), pos);
    if (c < 0 || pos != end) {
        --end;
        return -1;
    }
    end = start;
    return c;
}

}  // namespace quillbin::text::detail

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillbin::utf8 {

namespace detail {

// For a lead byte: the length of the sequence it starts and the range its
// second byte must be in; false for a byte that starts no sequence.
inline bool leadByte(std::uint8_t lead, std::size_t& length, std::uint8_t& low, std::uint8_t& high) {
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return false;
    }
    return true;
}

}  // namespace detail

// Length of the well-formed sequence at `pos` (1 for ASCII), 0 when it is
// ill-formed. Inline: the history writer calls it for every non-ASCII character.
inline std::size_t sequenceLength(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint8_t low, high;
    if (!detail::leadByte(lead, length, low, high)) return 0;
    if (pos + length > s.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// For an ill-formed sequence at `pos` (sequenceLength 0): the length of its
// maximal subpart, the longest start of a well-formed sequence there, at least
// one byte. Each maximal subpart becomes one U+FFFD (the Unicode and WHATWG
// rule): "\xE2\x82" is one, "\xED\xA0\x80" (a surrogate) three.
inline std::size_t illFormedLength(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::size_t length;
    std::uint8_t low, high;
    if (!detail::leadByte(byte(pos), length, low, high)) return 1;
    if (pos + 1 >= s.size() || byte(pos + 1) < low || byte(pos + 1) > high) return 1;
    std::size_t i = 2;
    while (i < length && pos + i < s.size() && (byte(pos + i) & 0xC0) == 0x80) ++i;
    return i;
}

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
bool isValid(std::string_view s);

// `s` with the maximal subpart of every ill-formed sequence replaced by U+FFFD, so that it can be
// written to the history file and read back.
std::string sanitized(std::string_view s);

// Same, in place; returns whether anything changed.
bool sanitize(std::string& s);

}  // namespace quillbin::utf8

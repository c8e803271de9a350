/*
 * Checks UTF-8 and repairs it, both resting on one function that measures the sequence at a
 * position and answers 0 for an ill-formed one. The check stops at the first bad sequence, while
 * the repair copies good sequences and writes U+FFFD for bad bytes. Repairing in place runs the
 * check first, so a well-formed string is not rebuilt.
 */
#include "store/utf8.h"

#include <cstdint>
#include <cstring>

namespace quillbin::utf8 {

namespace {

// Length of the well-formed sequence at `pos`, 0 when it is ill-formed.
std::size_t sequenceLength(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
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
        return 0;
    }
    // A sequence cut off by the end of the string is ill-formed; this test also keeps the reads
    // below inside the view.
    if (pos + length > s.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

bool isValid(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        // Eight ASCII bytes at a time.
        if (pos + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + pos, 8);
            // The mask picks the top bit of each byte, so byte order does not matter. One
            // non-ASCII byte among the eight sends the loop to the single steps below.
            if ((word & 0x8080808080808080ull) == 0) {
                pos += 8;
                continue;
            }
        }
        if (static_cast<std::uint8_t>(s[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t length = sequenceLength(s, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string sanitized(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t length = sequenceLength(s, pos);
        if (length == 0) {
            // The bytes after this one are judged afresh, so a truncated "\xE2\x82" yields two
            // replacements.
            out += "\xEF\xBF\xBD";
            ++pos;  // one replacement per ill-formed byte
        } else {
            out.append(s.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

bool sanitize(std::string& s) {
    if (isValid(s)) return false;
    s = sanitized(s);
    return true;
}

}  // namespace quillbin::utf8

/*
 * Checks UTF-8 and repairs it, both walking the string by the length of each well-formed sequence.
 * The repair writes one U+FFFD for each maximal ill-formed subpart, and the in-place form leaves a
 * well-formed string untouched.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace quillbin::utf8 {

bool isValid(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        // Eight ASCII bytes at a time.
        if (pos + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + pos, 8);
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
    // A replacement takes three bytes, so the result can outgrow this reservation.
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t length = sequenceLength(s, pos);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // At least one byte is skipped, so the loop always advances; "\xE2\x82z" becomes one
            // U+FFFD and "z".
            pos += illFormedLength(s, pos);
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

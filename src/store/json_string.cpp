#include "store/json_string.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace quillbin {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// High bit set in each byte that is zero. Borrows can mark bytes above a zero
// byte too, but never below the first one, which is all careMask needs.
std::uint64_t zeroBytes(std::uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// Marks the bytes that cannot be copied as they are: control characters,
// quotes, backslashes and parts of non-ASCII sequences. Exact for the lowest
// marked byte.
std::uint64_t careMask(std::uint64_t w) {
    const std::uint64_t controls = (w - 0x20 * kOnes) & ~w & kHighs;  // bytes below 0x20
    return (w & kHighs) | controls | zeroBytes(w ^ ('"' * kOnes)) | zeroBytes(w ^ ('\\' * kOnes));
}

// The first byte in memory as the lowest, so borrows run towards later bytes.
std::uint64_t loadLittleEndian(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

char* writeEscape(unsigned char c, char* p) {
    static constexpr char kHex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '\b': *p++ = 'b'; break;
    case '\t': *p++ = 't'; break;
    case '\n': *p++ = 'n'; break;
    case '\f': *p++ = 'f'; break;
    case '\r': *p++ = 'r'; break;
    default:
        std::memcpy(p, "u00", 3);
        p[3] = kHex[c >> 4];
        p[4] = kHex[c & 0xF];
        p += 5;
    }
    return p;
}

// Input is taken in slices so the room asked of the buffer stays bounded: one
// input byte becomes at most six output bytes (\u00xx), and a slice may run
// past its end by at most seven bytes (an eight-byte step or a sequence).
constexpr std::size_t kSlice = 16384;
constexpr std::size_t kMaxGrowth = 6;
constexpr std::size_t kOverrun = 8;

}  // namespace

void appendJsonString(std::string_view s, OutputBuffer& out) {
    const char* in = s.data();
    const std::size_t size = s.size();
    out.append('"');
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t sliceEnd = std::min(size, pos + kSlice);
        char* p = out.reserveTail((sliceEnd - pos + kOverrun) * kMaxGrowth);
        while (pos < sliceEnd) {
            if (pos + 8 <= size) {
                // Copy eight bytes, but keep only those before the first that
                // needs care.
                std::memcpy(p, in + pos, 8);
                const std::uint64_t care = careMask(loadLittleEndian(in + pos));
                if (care == 0) {
                    p += 8;
                    pos += 8;
                    continue;
                }
                const auto clean = static_cast<std::size_t>(std::countr_zero(care) / 8);
                p += clean;
                pos += clean;
            }
            const auto c = static_cast<unsigned char>(in[pos]);
            if (c >= 0x80) {
                const std::size_t length = utf8::sequenceLength(s, pos);
                if (length == 0) {
                    std::memcpy(p, "\xEF\xBF\xBD", 3);  // U+FFFD for the maximal subpart
                    p += 3;
                    pos += utf8::illFormedLength(s, pos);
                } else {
                    std::memcpy(p, in + pos, length);
                    p += length;
                    pos += length;
                }
            } else if (c < 0x20 || c == '"' || c == '\\') {
                p = writeEscape(c, p);
                ++pos;
            } else {
                *p++ = static_cast<char>(c);
                ++pos;
            }
        }
        out.commit(p);
    }
    out.append('"');
}

}  // namespace quillbin

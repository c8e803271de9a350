/*
 * Turns clipboard bytes into UTF-8 by looking at their first bytes: a UTF-16 mark picks the byte
 * order for a unit-by-unit conversion, and anything else is taken as UTF-8 and sanitized. Both
 * routes then share the trimming of NULs and the test for emptiness.
 */
#include "store/html_text.h"

#include <cstdint>
#include <string_view>

#include "text/utf8.h"

namespace quillbin {

namespace {

void appendUtf8(std::uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+FFFD becomes EF BF BD.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its mark; unpaired surrogates and an odd last byte become U+FFFD.
std::string fromUtf16(ByteView units, bool bigEndian) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t a = units[i], b = units[i + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    // Enough for ASCII, which halves in size; units from U+0800 up grow from two bytes to three,
    // so the string may still reallocate.
    out.reserve(units.size());
    std::size_t i = 0;
    for (; i + 1 < units.size(); i += 2) {
        const std::uint32_t u = unit(i);
        // A pair needs all four bytes present, hence i + 3.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < units.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of 2 skips
                // the low half.
                appendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
                i += 2;
                continue;
            }
        }
        // A high surrogate without its partner uses up only itself; the next unit is then read in
        // its own right.
        appendUtf8(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u, out);
    }
    if (i < units.size()) appendUtf8(kReplacement, out);
    return out;
}

}  // namespace

std::optional<std::string> htmlFromClipboard(ByteView bytes) {
    // The cap counts the bytes as offered, before any conversion.
    if (bytes.size() > kMaxHtmlBytes) return std::nullopt;
    std::string html;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        html = fromUtf16(bytes.subspan(2), false);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        html = fromUtf16(bytes.subspan(2), true);
    } else {
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        html.assign(text);
        utf8::sanitize(html);
    }
    // Some programs end the data with the NUL of a C string.
    while (!html.empty() && html.back() == '\0') html.pop_back();
    // Also reached by input that was only a mark or only NULs.
    if (html.empty()) return std::nullopt;
    return html;
}

}  // namespace quillbin

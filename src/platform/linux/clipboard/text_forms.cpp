#include "platform/linux/clipboard/text_forms.h"

#include <algorithm>

#include "platform/linux/clipboard/formats.h"
#include "text/utf8.h"

namespace quillbin::linux_desktop::clipboard {

namespace {

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string fromLatin1(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t c : bytes) appendUtf8(out, c);
    return out;
}

// UTF-16 in the byte order its byte order mark gives (little-endian without
// one); unpaired surrogates become U+FFFD; a NUL ends the text (some senders
// add one).
std::string fromUtf16(const Bytes& bytes) {
    std::size_t start = 0;
    bool little = true;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        little = false;
        start = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        start = 2;
    }
    auto unit = [&](std::size_t at) -> char16_t {
        return little ? char16_t(bytes[at] | (bytes[at + 1] << 8)) : char16_t((bytes[at] << 8) | bytes[at + 1]);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        char32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code == 0) break;
        appendUtf8(out, code);
    }
    return out;
}

void crlfToLf(std::string& text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
}

}  // namespace

std::string decodeText(std::string_view name, const Bytes& bytes, std::string_view answeredAs) {
    auto encoding = textEncoding(name).value_or(TextEncoding::utf8);
    if (name == names::text && answeredAs == names::latin1String) encoding = TextEncoding::latin1;
    std::string text;
    switch (encoding) {
        case TextEncoding::utf8:
            text.assign(bytes.begin(), bytes.end());
            utf8::sanitize(text);
            break;
        case TextEncoding::latin1:
            text = fromLatin1(bytes);
            break;
        case TextEncoding::utf16:
            text = fromUtf16(bytes);
            break;
    }
    crlfToLf(text);
    return text;
}

Bytes htmlAsUtf8(Bytes bytes) {
    if (bytes.size() < 2) return bytes;
    const bool little = bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return bytes;
    const std::string text = fromUtf16(bytes);
    return Bytes(text.begin(), text.end());
}

std::string latin1FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 2 && i + 1 < text.size()) {
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            out += code < 0x100 ? char(code) : '?';
        } else {
            out += length == 1 && lead < 0x80 ? char(lead) : '?';
        }
        i += std::min(length, text.size() - i);
    }
    return out;
}

}  // namespace quillbin::linux_desktop::clipboard

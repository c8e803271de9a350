#include "store/uuid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace quillbin {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    uuid_t raw;
    uuid_generate_random(raw);
    Uuid result;
    std::memcpy(result.bytes.data(), raw, result.bytes.size());
    return result;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // libuuid's parser is looser than the 8-4-4-4-12 form we promise, so check by hand.
    if (text.size() != 36) return std::nullopt;
    Uuid result;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int high = hexValue(text[i]);
        int low = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        if (high < 0 || low < 0 || isDashPosition(i + 1)) return std::nullopt;
        result.bytes[out++] = static_cast<std::uint8_t>(high * 16 + low);
        ++i;
    }
    return result;
}

std::optional<Uuid> Uuid::parseUpperCase(std::string_view text) {
    for (char c : text) {
        if (c >= 'a' && c <= 'f') return std::nullopt;
    }
    return parse(text);
}

std::string Uuid::toString() const {
    char out[37];
    uuid_unparse_upper(bytes.data(), out);
    return std::string(out, 36);
}

}  // namespace quillbin

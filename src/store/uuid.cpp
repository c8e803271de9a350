/*
 * Makes random identifiers and converts them to and from text, with libuuid doing the generating
 * and printing. Both parsers share one routine and differ only in the lookup table, built at
 * compile time, that decides which letters count as digits.
 */
#include "store/uuid.h"

#include <uuid/uuid.h>

#include <array>
#include <cstring>

namespace quillbin {

namespace {

// Maps a character to its digit value, or to -1 when it is no digit: '7' gives 7 and 'B' gives 11,
// but 'b' gives 11 only with `lowerCase`.
constexpr std::array<std::int8_t, 256> makeHexTable(bool lowerCase) {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<std::int8_t>(10 + i);
        if (lowerCase) table['a' + i] = static_cast<std::int8_t>(10 + i);
    }
    return table;
}
constexpr auto kAnyCase = makeHexTable(true);
constexpr auto kUpperCase = makeHexTable(false);

// Where each byte's two digits start in 8-4-4-4-12.
constexpr std::array<std::uint8_t, 16> kDigitPairs = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

std::optional<Uuid> parseWith(std::string_view text, const std::array<std::int8_t, 256>& hex) {
    // libuuid's parser is looser than the 8-4-4-4-12 form we promise, so check by hand.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    Uuid result;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hex[static_cast<unsigned char>(text[kDigitPairs[i]])];
        const int low = hex[static_cast<unsigned char>(text[kDigitPairs[i] + 1])];
        // -1 has all its bits set, so the OR is negative as soon as either digit is invalid;
        // values 0 to 15 leave the sign bit clear.
        if ((high | low) < 0) return std::nullopt;
        result.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return result;
}

}  // namespace

Uuid Uuid::random() {
    uuid_t raw;
    uuid_generate_random(raw);
    Uuid result;
    std::memcpy(result.bytes.data(), raw, result.bytes.size());
    return result;
}

std::optional<Uuid> Uuid::parse(std::string_view text) { return parseWith(text, kAnyCase); }

std::optional<Uuid> Uuid::parseUpperCase(std::string_view text) { return parseWith(text, kUpperCase); }

std::string Uuid::toString() const {
    // 36 characters and the terminating null that libuuid writes.
    char out[37];
    uuid_unparse_upper(bytes.data(), out);
    return std::string(out, 36);
}

}  // namespace quillbin

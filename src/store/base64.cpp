#include "store/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstring>

namespace quillbin::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

// The two symbols of every 12-bit value: the encoder looks up three input bytes
// in two steps instead of four. The history's rich texts are megabytes of it at
// each save, and OpenSSL's encoder, one symbol at a time, took most of a save's time.
constexpr std::array<std::array<char, 2>, 4096> makePairTable() {
    std::array<std::array<char, 2>, 4096> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
    return table;
}
constexpr auto kPairs = makePairTable();

int sextet(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

// OpenSSL takes int lengths; work in chunks that keep the groups whole.
constexpr std::size_t kDecodeChunk = 4 * (1 << 18);

// The raw OpenSSL decoder trims blanks at both ends and turns "=" anywhere into
// zero bits, so those cases are ruled out here; it refuses every other symbol
// outside the alphabet (blanks inside included) by itself.
bool isCanonical(std::string_view text, std::size_t& padding) {
    if (text.size() % 4 != 0) return false;
    padding = 0;
    if (text.empty()) return true;
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t body = text.size() - padding;
    if (body == 0 || sextet(text.front()) < 0 || sextet(text[body - 1]) < 0) return false;
    if (std::memchr(text.data(), '=', body) != nullptr) return false;
    if (padding == 0) return true;
    // The last symbol before the padding may only carry bits that end up in a byte.
    const int last = sextet(text[body - 1]);
    return padding == 1 ? (last & 0x03) == 0 : (last & 0x0F) == 0;
}

}  // namespace

char* encodeTo(ByteView data, char* dst) {
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    // Six bytes at a time from an eight-byte read, while eight can be read.
    for (; left >= 8; in += 6, left -= 6, dst += 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const std::uint64_t bits = word >> 16;  // the six bytes, first one highest
        std::memcpy(dst, kPairs[(bits >> 36) & 0xFFF].data(), 2);
        std::memcpy(dst + 2, kPairs[(bits >> 24) & 0xFFF].data(), 2);
        std::memcpy(dst + 4, kPairs[(bits >> 12) & 0xFFF].data(), 2);
        std::memcpy(dst + 6, kPairs[bits & 0xFFF].data(), 2);
    }
    for (; left >= 3; in += 3, left -= 3, dst += 4) {
        const std::uint32_t bits = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        std::memcpy(dst, kPairs[bits >> 12].data(), 2);
        std::memcpy(dst + 2, kPairs[bits & 0xFFF].data(), 2);
    }
    if (left > 0) {
        const std::uint32_t bits = std::uint32_t{in[0]} << 16 | (left == 2 ? std::uint32_t{in[1]} << 8 : 0);
        *dst++ = kAlphabet[bits >> 18];
        *dst++ = kAlphabet[(bits >> 12) & 0x3F];
        *dst++ = left == 2 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
        *dst++ = '=';
    }
    return dst;
}

std::string encode(ByteView data) {
    std::string out(encodedSize(data.size()), '\0');
    encodeTo(data, out.data());
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    std::size_t padding = 0;
    if (!isCanonical(text, padding)) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += kDecodeChunk) {
        const std::size_t n = std::min(kDecodeChunk, text.size() - pos);
        const int got = EVP_DecodeBlock(out.data() + written,
                                        reinterpret_cast<const unsigned char*>(text.data() + pos),
                                        static_cast<int>(n));
        // Fewer bytes than symbols allow means blanks were trimmed at a chunk edge.
        if (got < 0 || static_cast<std::size_t>(got) != n / 4 * 3) return std::nullopt;
        written += static_cast<std::size_t>(got);
    }
    out.resize(written - padding);
    return out;
}

}  // namespace quillbin::base64

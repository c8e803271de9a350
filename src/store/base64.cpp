#include "store/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quillbin::base64 {

namespace {

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

int sextet(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

// OpenSSL takes int lengths; work in chunks that keep the groups whole.
constexpr std::size_t kEncodeChunk = 3 * (1 << 18);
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

void appendEncoded(ByteView data, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + (data.size() + 2) / 3 * 4 + 1);  // OpenSSL writes a closing NUL
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + start);
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < data.size(); pos += kEncodeChunk) {
        const std::size_t n = std::min(kEncodeChunk, data.size() - pos);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(dst + written, data.data() + pos, static_cast<int>(n)));
    }
    out.resize(start + written);
}

std::string encode(ByteView data) {
    std::string out;
    appendEncoded(data, out);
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

/*
 * Hashes a buffer in one OpenSSL call and spells the digest in hexadecimal, high nibble first, so
 * byte 0xA5 becomes "a5"; an empty string means the hashing failed.
 */
#include "store/sha256.h"

#include <openssl/evp.h>

namespace quillbin {

std::string sha256Hex(ByteView data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(length * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace quillbin

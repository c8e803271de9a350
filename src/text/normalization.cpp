#include <climits>

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include "text/unicode.h"
#include "text/utf8.h"
#include "text/utf8_scan.h"

namespace quillbin::text {
namespace {

const icu::Normalizer2* nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? nfc : nullptr;
}

// ICU takes 32-bit lengths; longer strings are left as they are.
bool fitsIcu(std::string_view s) { return s.size() <= static_cast<std::size_t>(INT32_MAX); }

icu::StringPiece piece(std::string_view s) {
    return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

// Quick check on well-formed, non-ASCII UTF-8.
bool passesNFCCheck(std::string_view s) {
    const icu::Normalizer2* nfc = nfcNormalizer();
    if (nfc == nullptr || !fitsIcu(s)) return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = nfc->isNormalizedUTF8(piece(s), status);
    return U_FAILURE(status) || normalized;
}

std::string nfcOfWellFormed(std::string_view s) {
    if (passesNFCCheck(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
    UErrorCode status = U_ZERO_ERROR;
    nfcNormalizer()->normalizeUTF8(0, piece(s), sink, nullptr, status);
    if (U_FAILURE(status)) return std::string(s);
    return out;
}

// True when the bytes of `s` are already its NFC form.
bool isOwnNFC(std::string_view s) {
    return detail::isAscii(s) || (utf8::isValid(s) && passesNFCCheck(s));
}

}  // namespace

std::string toNFC(std::string_view utf8) {
    if (detail::isAscii(utf8)) return std::string(utf8);
    if (!utf8::isValid(utf8)) return nfcOfWellFormed(utf8::sanitized(utf8));
    return nfcOfWellFormed(utf8);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Different bytes that are both their own NFC form are never equivalent;
    // deciding that here avoids building two strings in the common case.
    if (isOwnNFC(a) && isOwnNFC(b)) return false;
    return toNFC(a) == toNFC(b);
}

}  // namespace quillbin::text

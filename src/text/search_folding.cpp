#include <climits>
#include <string>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>

#include "text/unicode.h"
#include "text/utf8_scan.h"

namespace quillbin::text {
namespace {

// Turkish and Azerbaijani fold dotted and dotless I as their own letters.
bool usesTurkicFolding(std::string_view locale) {
    const std::string id(locale);
    char language[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(id.c_str(), language, ULOC_LANG_CAPACITY, &status);
    if (U_FAILURE(status)) return false;
    const std::string_view lang(language);
    return lang == "tr" || lang == "az" || lang == "tur" || lang == "aze";
}

std::string asciiFold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string foldForSearch(std::string_view s, std::string_view locale) {
    const bool turkic = usesTurkicFolding(locale);
    if (detail::isAscii(s) && !(turkic && s.find('I') != std::string_view::npos)) return asciiFold(s);
    // Folding the NFC form makes composed and decomposed input fold alike (and
    // lets Turkic folding see U+0130 whole); the folded text is composed again
    // so that "e" never matches inside "é".
    const std::string composed = toNFC(s);
    if (composed.size() > static_cast<std::size_t>(INT32_MAX)) return composed;
    std::string folded;
    folded.reserve(composed.size());
    icu::StringByteSink<std::string> sink(&folded, static_cast<int32_t>(composed.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8Fold(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT,
                           icu::StringPiece(composed.data(), static_cast<int32_t>(composed.size())), sink,
                           nullptr, status);
    if (U_FAILURE(status)) return composed;
    return toNFC(folded);
}

bool continuesCharacter(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return false;
    // ASCII never extends a character, and a lone continuation byte is ill-formed.
    if (static_cast<unsigned char>(s[pos]) < 0xC0) return false;
    const UChar32 c = detail::nextCodePoint(s, pos);
    if (c < 0) return false;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
        case U_GCB_SPACING_MARK:
            return true;
        default:
            return false;
    }
}

bool containsFolded(std::string_view foldedText, std::string_view foldedQuery) {
    if (foldedQuery.empty()) return true;
    std::size_t from = 0;
    while (from < foldedText.size()) {
        const std::size_t at = foldedText.find(foldedQuery, from);
        if (at == std::string_view::npos) return false;
        if (!continuesCharacter(foldedText, at + foldedQuery.size())) return true;
        from = at + 1;
    }
    return false;
}

}  // namespace quillbin::text

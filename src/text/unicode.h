#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The program's Unicode rules on UTF-8 strings. Every string in the program is
// UTF-8; invalid sequences are treated as U+FFFD and never crash anything.
namespace quillbin::text {

// The canonical composed form (NFC). Strings that are already NFC (all ASCII,
// or passing the quick check) come back unchanged without a full normalisation.
std::string toNFC(std::string_view utf8);

// Canonical equivalence: "é" (U+00E9) equals "e" + U+0301.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The first `count` extended grapheme clusters of `s` (a view into `s`).
std::string_view prefixGraphemes(std::string_view s, std::size_t count);

// Number of extended grapheme clusters. Counting stops once it passes `limit`,
// returning limit + 1 (so asking "more than 48?" does not walk a long text).
std::size_t countGraphemes(std::string_view s,
                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// Byte length of the line break starting at byte `pos` (LF, VT, FF, CR, CR+LF
// as one, NEL, LS, PS), 0 when none starts there. Inline: previews call it for
// every byte they look at. The lead bytes C2 and E2 never occur inside another
// sequence, so matching bytes is exact.
inline std::size_t lineBreakLength(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    switch (byte(pos)) {
        case 0x0A:  // LINE FEED
        case 0x0B:  // LINE TABULATION
        case 0x0C:  // FORM FEED
            return 1;
        case 0x0D:  // CARRIAGE RETURN, with a following LINE FEED as one break
            return byte(pos + 1) == 0x0A ? 2 : 1;
        case 0xC2:  // NEXT LINE U+0085
            return byte(pos + 1) == 0x85 ? 2 : 0;
        case 0xE2:  // LINE SEPARATOR U+2028, PARAGRAPH SEPARATOR U+2029
            return byte(pos + 1) == 0x80 && (byte(pos + 2) == 0xA8 || byte(pos + 2) == 0xA9) ? 3 : 0;
        default:
            return 0;
    }
}

// Splits at line breaks (LF, VT, FF, CR, CR+LF as one, NEL, LS, PS); empty
// pieces are dropped.
std::vector<std::string_view> splitLines(std::string_view s);

// Trims Unicode space separators (Zs) and CHARACTER TABULATION at both ends.
std::string_view trimSpacesAndTabs(std::string_view s);

// True when `s` is empty after removing white space and line breaks from both
// ends: Unicode space, line and paragraph separators, TAB, LF, VT, FF, CR, NEL.
bool isBlank(std::string_view s);

// Case-folded NFC form for case-insensitive, accent-sensitive search in the
// given locale (an ICU locale id such as "ko_KR" or "tr_TR").
std::string foldForSearch(std::string_view s, std::string_view locale);

// True when the code point starting at byte `pos` attaches to the one before it
// (combining mark, spacing mark, joiner), so that a match ending at `pos` would
// end inside a user-perceived character. False at the end of `s`.
bool continuesCharacter(std::string_view s, std::size_t pos);

// Whether `foldedQuery` occurs in `foldedText` (both from foldForSearch) with a
// match that does not end inside a user-perceived character: "e" is not found
// in "e" + U+0331, a letter and mark that have no composed form. An empty query
// is found everywhere.
bool containsFolded(std::string_view foldedText, std::string_view foldedQuery);

}  // namespace quillbin::text

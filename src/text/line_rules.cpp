/*
 * Splits, trims and tests text by Unicode white space. The pieces and the trimmed text are views
 * into the caller's string, which must outlive them. Trimming and the blank test decode code
 * points, while splitting looks for breaks byte by byte.
 */
#include <unicode/uchar.h>

#include "text/unicode.h"
#include "text/utf8_scan.h"

namespace quillbin::text {
namespace {

// A negative value counts as no space, so trimming stops there.
bool isSpaceOrTab(UChar32 c) { return c == 0x09 || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

bool isWhiteSpaceOrLineBreak(UChar32 c) {
    if (c < 0) return false;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t length = lineBreakLength(s, pos);
        if (length == 0) {
            ++pos;
            continue;
        }
        // Adjacent breaks have nothing between them, so "a\n\nb" gives just "a" and "b".
        if (pos > start) lines.push_back(s.substr(start, pos - start));
        pos += length;
        start = pos;
    }
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

std::string_view trimSpacesAndTabs(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        // The decoder moves the position it is given, so a copy is advanced and `begin` follows
        // only once the character proved to be blank.
        std::size_t next = begin;
        if (!isSpaceOrTab(detail::nextCodePoint(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!isSpaceOrTab(detail::previousCodePoint(s, previous))) break;
        end = previous;
    }
    return s.substr(begin, end - begin);
}

bool isBlank(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (!isWhiteSpaceOrLineBreak(detail::nextCodePoint(s, pos))) return false;
    }
    return true;
}

}  // namespace quillbin::text

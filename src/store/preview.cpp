// ClipItem::preview: the entry's text on one line, at most 400 characters.
// Only as much of the text is read as the result needs, so a preview of a
// multi-megabyte text costs no more than one of a short text.
#include <algorithm>

#include "store/clip_item.h"
#include "text/unicode.h"

namespace quillbin {

namespace {

constexpr std::size_t kPreviewLength = 400;
constexpr std::string_view kSeparator = " \u23CE ";
constexpr std::size_t kSeparatorLength = 3;  // characters

// Where the first line break in s[from, to) starts; `to` when there is none.
std::size_t findBreak(std::string_view s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (text::lineBreakLength(s, i) != 0) return i;
    }
    return to;
}

// The next piece of `rest` up to a line break, trimmed of spaces and tabs, and
// what follows it. A line longer than `limit` characters is cut after them
// when more text than blanks follows; the caller needs no more of it.
std::string_view nextLine(std::string_view& rest, std::size_t limit) {
    rest = text::trimSpacesAndTabs(rest);  // leading blanks of this line (and trailing of the last)
    // A character is at least one byte, so the first `limit` bytes lie within
    // the first `limit` characters: only a line longer than that needs counting.
    const std::size_t checked = std::min(limit, rest.size());
    std::size_t end = findBreak(rest, 0, checked);
    std::string_view window = rest.substr(0, checked);
    if (end == checked && checked < rest.size()) {
        window = text::prefixGraphemes(rest, limit);
        end = findBreak(rest, checked, window.size());
    }
    if (end < window.size()) {
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + text::lineBreakLength(rest, end));
        return text::trimSpacesAndTabs(line);
    }
    if (window.size() == rest.size()) {
        rest = {};
        return window;
    }
    // No break within the window: what comes after it decides whether the
    // window's trailing blanks end the line or sit inside it.
    std::string_view after = text::trimSpacesAndTabs(rest.substr(window.size()));
    if (after.empty() || text::lineBreakLength(after, 0) != 0) {
        rest = after;
        return text::trimSpacesAndTabs(window);
    }
    rest = {};
    return window;
}

}  // namespace

std::string ClipItem::preview() const {
    std::string result;
    // At least the number of characters in `result`, from its pieces counted
    // alone: joined, characters can merge (a combining mark starting a line
    // attaches to the separator's space) but none splits, as the separator's
    // spaces stand between the lines. Only past the limit is the result counted.
    std::size_t atMost = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::string_view line = nextLine(rest, kPreviewLength + 2);
        if (line.empty()) continue;
        if (!result.empty()) {
            result += kSeparator;
            atMost += kSeparatorLength;
        }
        result += line;
        // A character is at least one byte: while the result is short, a line's
        // size bounds its count at no cost.
        atMost += result.size() <= kPreviewLength ? line.size() : text::countGraphemes(line, kPreviewLength);
        if (atMost > kPreviewLength) {
            atMost = text::countGraphemes(result, kPreviewLength);
            if (atMost > kPreviewLength) break;
        }
    }
    const std::string_view cut = text::prefixGraphemes(result, kPreviewLength);
    result.resize(cut.size());
    return result;
}

}  // namespace quillbin
